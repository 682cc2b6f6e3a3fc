#!/usr/bin/python3
"""Writes long_buffer_case.txt: a winding line long enough to be united from
several pieces that cross one another, its buffer distance, the area of its
buffer as an independent library (shapely, with fine arcs) computes it, the
slack that arc segmentation and the rounding of the points explain, and that
buffer itself for the symmetric difference. Run it again only to change it."""
import math
import random

from shapely.geometry import LineString

DISTANCE = 5.0
# Our arcs step by atan(0.1); a chord of angle t misses d^2 (t - sin t) / 2
# of its sector, so each radian of arc loses at most this share of d^2.
# The reference steps by a 64th of a quarter turn.
def loss_per_radian(step):
    return (step - math.sin(step)) / (2 * step)


OURS, REFERENCE = loss_per_radian(math.atan(0.1)), loss_per_radian(math.pi / 128)


def main():
    rng = random.Random(2712)
    x, y, h = 0.0, 0.0, 0.0
    pts = []
    for _ in range(420):
        pts.append((round(x, 3), round(y, 3)))
        # A steady turn brings the line back across its earlier pieces.
        h += 0.045 + rng.uniform(-0.6, 0.6)
        s = rng.uniform(2, 8)
        x, y = x + s * math.cos(h), y + s * math.sin(h)
    line = LineString(pts)
    fine = line.buffer(DISTANCE, resolution=64)
    turning = 2 * math.pi
    for a, b, c in zip(pts, pts[1:], pts[2:]):
        h1 = math.atan2(b[1] - a[1], b[0] - a[0])
        h2 = math.atan2(c[1] - b[1], c[0] - b[0])
        turning += abs((h2 - h1 + math.pi) % (2 * math.pi) - math.pi)
    # What the arcs of both sides cut off, plus the rounding of the points.
    slack = DISTANCE ** 2 * (OURS + REFERENCE) * turning + 0.001 * fine.length
    rings = [fine.exterior] + list(fine.interiors)
    text = ",".join("[" + " ".join("%.3f,%.3f" % p for p in list(r.coords)[:-1]) + "]" for r in rings)
    with open("long_buffer_case.txt", "w") as f:
        f.write("line:[" + " ".join("%g,%g" % p for p in pts) + "]\n")
        f.write("%.1f %.6f %.6f\n" % (DISTANCE, fine.area, slack))
        f.write("area:" + text + "\n")


if __name__ == "__main__":
    main()

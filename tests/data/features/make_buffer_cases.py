#!/usr/bin/python3
"""Writes buffer_cases.txt: random lines and polygons with a distance, the
area of their buffer as computed by an independent library (shapely, with
fine arcs) and the largest difference that arc segmentation can explain.
Run it again only to change the cases."""
import math
import random

from shapely.geometry import LineString, Polygon

# Our arcs are inscribed chords of at most about 11.5 degrees; such a chord
# misses less than 0.7 % of its sector.
ARC_SHARE = 0.007


def walk(rng, n):
    x, y, h = rng.uniform(0, 100), rng.uniform(0, 100), rng.uniform(0, 2 * math.pi)
    pts = []
    for _ in range(n):
        pts.append((round(x, 3), round(y, 3)))
        h += rng.uniform(-2.0, 2.0)
        s = rng.uniform(1, 15)
        x, y = x + s * math.cos(h), y + s * math.sin(h)
    return pts


def star(rng, n):
    cx, cy, r = rng.uniform(0, 100), rng.uniform(0, 100), rng.uniform(10, 50)
    angles = sorted((rng.uniform(0, 2 * math.pi) for _ in range(n)), reverse=True)
    return [(round(cx + r * rng.uniform(0.4, 1) * math.cos(a), 3),
             round(cy + r * rng.uniform(0.4, 1) * math.sin(a), 3)) for a in angles]


def turning(pts, closed):
    total = 0.0
    n = len(pts)
    rng = range(n) if closed else range(1, n - 1)
    for i in rng:
        a, b, c = pts[i - 1], pts[i], pts[(i + 1) % n]
        h1 = math.atan2(b[1] - a[1], b[0] - a[0])
        h2 = math.atan2(c[1] - b[1], c[0] - b[0])
        d = (h2 - h1 + math.pi) % (2 * math.pi) - math.pi
        total += abs(d)
    return total


def main():
    rng = random.Random(1612)
    out = []
    for i in range(40):
        d = round(rng.uniform(0.5, 12), 2)
        if i % 2 == 0:
            pts = walk(rng, rng.randint(2, 30))
            if len(set(pts)) < 2:
                continue
            geom, text, closed = LineString(pts), "line:[", False
        else:
            pts = star(rng, rng.randint(3, 25))
            if Polygon(pts).exterior.is_ccw:
                pts.reverse()  # outer rings run clockwise, as validation leaves them
            geom, text, closed = Polygon(pts), "area:[", True
            if not geom.is_valid:
                continue
            if i % 4 == 3:
                d = -d
        area = geom.buffer(d, 64).area
        slack = ARC_SHARE * 0.5 * d * d * (2 * math.pi + 2 * turning(pts, closed)) + 1e-6 * area + 1e-6
        out.append("%s %s %r %.10f %.10f" % ("case", text + " ".join("%r,%r" % p for p in pts) + "]",
                                            d, area, slack))
    with open("buffer_cases.txt", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

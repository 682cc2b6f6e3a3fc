#!/usr/bin/python3
"""Writes the reference fixture of the survey tests from shapely (GEOS).

Each case states a baseline and two measurements; the answer is built with
GEOS operations only (line intersections for angles, circle outlines for
distances, interpolate for divisions), never with our formulas.
  angle    ax ay bx by a b side   -> x y
  distance ax ay bx by a b side   -> x y (within a millimetre: circles are polygons)
  divide   x0 y0 x1 y1 ... ; n    -> points at k*L/n
"""

import math
import random
from pathlib import Path

from shapely.geometry import LineString, Point

HERE = Path(__file__).resolve().parent


def r6(*values):
    """Inputs as they are written, so both sides start from the same numbers."""
    return [round(v, 6) for v in values]

rng = random.Random(20261217)
out = []


def rotate(p, origin, degrees):
    a = math.radians(degrees)
    x, y = p[0] - origin[0], p[1] - origin[1]
    return (origin[0] + x * math.cos(a) - y * math.sin(a), origin[1] + x * math.sin(a) + y * math.cos(a))


for _ in range(40):
    ax, ay = rng.uniform(-5e5, 5e5), rng.uniform(-5e5, 5e5)
    length = rng.uniform(10, 2000)
    d = rng.uniform(0, 360)
    bx, by = ax + length * math.cos(math.radians(d)), ay + length * math.sin(math.radians(d))
    a, b = rng.uniform(5, 80), rng.uniform(5, 80)
    ax, ay, bx, by, a, b = r6(ax, ay, bx, by, a, b)
    d = math.degrees(math.atan2(by - ay, bx - ax))
    side = rng.choice([1, 2])
    sign = 1 if side == 1 else -1  # left turns the ray from A towards B counter-clockwise
    far = 1e4 * length
    ra = rotate((ax + far * math.cos(math.radians(d)), ay + far * math.sin(math.radians(d))), (ax, ay), sign * a)
    rb = rotate((ax - far * math.cos(math.radians(d)) + (bx - ax), ay - far * math.sin(math.radians(d)) + (by - ay)), (bx, by), -sign * b)
    p = LineString([(ax, ay), ra]).intersection(LineString([(bx, by), rb]))
    out.append("angle %.6f %.6f %.6f %.6f %.6f %.6f %d %.6f %.6f" % (ax, ay, bx, by, a, b, side, p.x, p.y))

for _ in range(40):
    ax, ay = rng.uniform(-5e5, 5e5), rng.uniform(-5e5, 5e5)
    length = rng.uniform(10, 500)
    d = rng.uniform(0, 360)
    bx, by = ax + length * math.cos(math.radians(d)), ay + length * math.sin(math.radians(d))
    a = rng.uniform(length * 0.6, length * 1.2)
    b = rng.uniform(length * 0.6, length * 1.2)
    ax, ay, bx, by, a, b = r6(ax, ay, bx, by, a, b)
    side = rng.choice([1, 2])
    ca = Point(ax, ay).buffer(a, 4096).exterior
    cb = Point(bx, by).buffer(b, 4096).exterior
    hits = ca.intersection(cb)
    pts = [(g.x, g.y) for g in getattr(hits, "geoms", [hits])]
    # The wanted one lies left (cross product > 0) or right of A->B.
    want = [p for p in pts if ((bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax) > 0) == (side == 1)]
    if len(want) != 1:
        continue
    out.append("distance %.6f %.6f %.6f %.6f %.6f %.6f %d %.6f %.6f" % (ax, ay, bx, by, a, b, side, want[0][0], want[0][1]))

for _ in range(20):
    pts = [tuple(r6(rng.uniform(0, 1000), rng.uniform(0, 1000))) for _ in range(rng.randint(2, 12))]
    line = LineString(pts)
    n = rng.randint(2, 9)
    answer = [line.interpolate(line.length * k / n) for k in range(1, n)]
    out.append("divide " + " ".join("%.6f %.6f" % p for p in pts) + " ; %d ; " % n
               + " ".join("%.9f %.9f" % (q.x, q.y) for q in answer))

(HERE / "survey_reference.txt").write_text("\n".join(out) + "\n")

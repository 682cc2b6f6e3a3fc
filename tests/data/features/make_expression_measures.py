#!/usr/bin/python3
"""Writes expression_measures.txt: random areas (with holes, several parts)
and lines in the geometry text form, each with the area, perimeter and
length that shapely computes for it. The expression tests evaluate area(0),
perim(0) and length(0) on the same geometries. Needs python3-shapely; run it
again only to change the cases.

Line layout (tab separated): geometry text, area ("-" for lines, whose
ring area means nothing), perimeter, length.
Areas are written with clockwise outer rings and counter-clockwise holes,
so that the signed sum of the rings is the area.
"""

import math
import random
from pathlib import Path

from shapely.geometry import LineString, MultiLineString, MultiPolygon, Polygon
from shapely.geometry.polygon import orient

HERE = Path(__file__).resolve().parent
rng = random.Random(20261216)


def ring(cx, cy, rmin, rmax, n):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    pts = []
    for a in angles:
        r = rng.uniform(rmin, rmax)
        pts.append((round(cx + r * math.cos(a), 2), round(cy + r * math.sin(a), 2)))
    return pts


def text(kind, parts):
    body = ",".join("[" + " ".join(f"{x:.2f},{y:.2f}" for x, y in part) + "]" for part in parts)
    return f"{kind}:{body}"


def polygon():
    cx, cy = rng.uniform(-1000, 1000), rng.uniform(-1000, 1000)
    outer = ring(cx, cy, 40, 100, rng.randint(3, 12))
    holes = []
    if rng.random() < 0.6:
        holes.append(ring(cx, cy, 5, 25, rng.randint(3, 8)))
    p = Polygon(outer, holes)
    if not p.is_valid:
        return None
    return orient(p, sign=-1.0)  # clockwise outer ring


lines = []
while len(lines) < 40:
    polys = [polygon() for _ in range(rng.randint(1, 3))]
    if any(p is None for p in polys):
        continue
    shape = MultiPolygon(polys)
    if not shape.is_valid:
        continue
    parts = []
    for p in polys:
        parts.append(list(p.exterior.coords)[:-1])
        for hole in p.interiors:
            parts.append(list(hole.coords)[:-1])
    # The ring measures of the parts, as the rings are written.
    perimeter = sum(p.length for p in polys)
    length = sum(LineString(part).length for part in parts)
    lines.append(f"{text('area', parts)}\t{shape.area:.17g}\t{perimeter:.17g}\t{length:.17g}")

while len(lines) < 70:
    parts = []
    for _ in range(rng.randint(1, 3)):
        x, y = rng.uniform(-1000, 1000), rng.uniform(-1000, 1000)
        part = []
        for _ in range(rng.randint(2, 9)):
            x += rng.uniform(-50, 50)
            y += rng.uniform(-50, 50)
            part.append((round(x, 2), round(y, 2)))
        parts.append(part)
    shape = MultiLineString(parts)
    closed = sum(Polygon(p).exterior.length if len(p) >= 3 else 2 * LineString(p).length for p in parts)
    lines.append(f"{text('line', parts)}\t-\t{closed:.17g}\t{shape.length:.17g}")

(HERE / "expression_measures.txt").write_text("\n".join(lines) + "\n")

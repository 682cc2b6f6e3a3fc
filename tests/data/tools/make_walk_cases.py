#!/usr/bin/python3
"""Writes the reference fixture of the line walker tests from shapely (GEOS).

Each line is one random polyline (some vertices repeated, so some segments
have no length) and growing distances along it, answered by interpolate:
  x0 y0 x1 y1 ... ; d0 d1 ... ; px0 py0 px1 py1 ...
"""

import random
from pathlib import Path

from shapely.geometry import LineString

HERE = Path(__file__).resolve().parent
rng = random.Random(20261217)
out = []
for case in range(40):
    n = rng.randint(2, 60)
    x, y = rng.uniform(-1e5, 1e5), rng.uniform(-1e5, 1e5)
    points = [(round(x, 6), round(y, 6))]
    for _ in range(n - 1):
        if rng.random() < 0.1:
            points.append(points[-1])
            continue
        x += rng.uniform(-500, 500)
        y += rng.uniform(-500, 500)
        points.append((round(x, 6), round(y, 6)))
    line = LineString(points)
    if line.length == 0:
        continue
    distances = sorted(round(rng.uniform(0, line.length), 6) for _ in range(rng.randint(1, 80)))
    if case % 5 == 0:
        distances.append(line.length)
    answers = [line.interpolate(d) for d in distances]
    out.append(" ".join(f"{px!r} {py!r}" for px, py in points) + " ; "
               + " ".join(repr(d) for d in distances) + " ; "
               + " ".join(f"{p.x!r} {p.y!r}" for p in answers))
(HERE / "walk_reference.txt").write_text("\n".join(out) + "\n")

#!/usr/bin/python3
"""Writes the edge-case table of the line walker tests (walk_edges.txt).

Each line is one case: a name, the vertices, growing distances along the
line, and per distance the answer: shapely's interpolate (GEOS) as "x,y"
where the walker must give the same point, or "-" where the walker must
refuse. It refuses where shapely answers something else: past the end
(shapely gives the end point), a negative distance (shapely measures from
the end), a distance that is no number (shapely gives the end point), a
vertex that is no number, and a line of one point (shapely cannot make it).
  name ; x0 y0 x1 y1 ... ; d0 d1 ... ; a0 a1 ...
"""

import math
from pathlib import Path

from shapely.geometry import LineString

HERE = Path(__file__).resolve().parent
nan = float("nan")
bend = [(0, 0), (10, 0), (10, 10)]
cases = [
    ("every vertex of a bend", bend, [0, 10, 20]),
    ("a slanted inner vertex", [(0, 0), (3, 4), (3, 10)], [5, 8]),
    ("zero-length segments", [(0, 0), (0, 0), (10, 0), (10, 0), (10, 0), (20, 0)], [0, 10, 12, 20]),
    ("a line of one repeated point", [(5, 5), (5, 5)], [0, 1]),
    ("past the end, and after", [(0, 0), (10, 0)], [9.5, 10.5, 11]),
    ("a line of one point", [(1, 1)], [0]),
    ("a distance that is no number keeps the place", bend, [nan, 5, 15]),
    ("a negative distance", bend, [-1, 2]),
    ("a vertex that is no number", [(0, 0), (nan, 0), (10, 0)], [5]),
]
out = []
for name, points, distances in cases:
    line = LineString(points) if len(points) >= 2 else None
    finite = all(math.isfinite(c) for p in points for c in p)
    answers = []
    for d in distances:
        if line is None or not finite or not math.isfinite(d) or d < 0 or d > line.length:
            answers.append("-")
        else:
            p = line.interpolate(d)
            answers.append(f"{p.x!r},{p.y!r}")
    out.append(" ; ".join([name, " ".join(f"{x!r} {y!r}" for x, y in points),
                           " ".join(repr(float(d)) for d in distances), " ".join(answers)]))
(HERE / "walk_edges.txt").write_text("\n".join(out) + "\n")

#!/usr/bin/python3
"""Random shapes for the buffer builder's and the grid union's property
test, and the check of their results against an independent library
(shapely).

  buffer_property.py cases COUNT OUT      writes COUNT shapes with distances
  buffer_property.py check CASES RESULTS  checks the results; prints every
                                          fault, exits 1 on any

Shapes: points, lines that turn sharply and come back within a few
millimetres of themselves, and clockwise parcels with near-miss vertices;
positive distances for all, negative ones for some parcels.

Case format, one a line:
  point|line|area DISTANCE X Y X Y ...
Result format (written by the test):
  case N AREA                  the buffer's area, then its rings:
  ring X Y X Y ...             one ring of the buffer
  failed N                     the builder refused case N
  grid AREA                    the grid union of every point and line
                               buffer, all in one cell, then:
  piece X Y ...                one simplified buffer that went in
  ring X Y ...                 one ring of the grid union's result
"""
import math
import random
import sys

from shapely.geometry import LineString, MultiPoint, Point, Polygon
from shapely.ops import unary_union

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import parcel_overlay  # noqa: E402

SNAP = 0.01
# Our arcs step by atan(0.1), a full circle in 62 chords; 16 segments a
# quarter circle make 64. Each arc's area differs from the circle's by
# under 0.2 %.
ARC = 2e-3


def make_case(index, rng):
    kind = ["point", "line", "line", "area", "area"][index % 5]
    ox, oy = (600000.0, 5200000.0) if rng.random() < 0.5 else (0.0, 0.0)
    d = rng.choice([0.5, 2.0, 5.0, 10.0, 25.0])
    if kind == "point":
        pts = [(ox + rng.uniform(0, 100), oy + rng.uniform(0, 100))]
    elif kind == "line":
        pts, x, y, heading = [], ox, oy, rng.uniform(0, 2 * math.pi)
        for _ in range(rng.randint(2, 12)):
            pts.append((x, y))
            heading += rng.uniform(-2.5, 2.5)
            step = rng.uniform(0.5, 30)
            x, y = x + step * math.cos(heading), y + step * math.sin(heading)
        if rng.random() < 0.3 and len(pts) > 3:
            # Come back within a few millimetres of an earlier vertex.
            a = pts[rng.randrange(len(pts) - 2)]
            e, t = rng.uniform(0.003, 0.015), rng.uniform(0, 2 * math.pi)
            pts.append((a[0] + e * math.cos(t), a[1] + e * math.sin(t)))
    else:
        _, _, la, _ = parcel_overlay.make_case(index)
        ring = la[0][0]
        pts = [(x - la[0][0][0][0] + ox, y - la[0][0][0][1] + oy) for x, y in ring]
        if rng.random() < 0.4:
            d = -rng.choice([0.5, 1.0, 2.0])
    return kind, d, pts


def write_cases(count, path):
    rng = random.Random(4242)
    with open(path, "w") as out:
        for index in range(count):
            kind, d, pts = make_case(index, rng)
            out.write("%s %r %s\n" % (kind, d, " ".join("%r %r" % p for p in pts)))


def reference(kind, d, pts):
    if kind == "point":
        g = Point(pts[0])
    elif kind == "line":
        g = LineString(pts)
    else:
        g = Polygon(pts)
    return g.buffer(d, 16)


def arc_slack(kind, d, pts):
    # Every vertex may carry an arc of up to a full circle.
    return ARC * math.pi * d * d * (len(pts) + 1)


def check(cases_path, results_path):
    cases = []
    with open(cases_path) as f:
        for line in f:
            w = line.split()
            v = [float(t) for t in w[2:]]
            cases.append((w[0], float(w[1]), list(zip(v[0::2], v[1::2]))))
    faults = []
    results = {}
    grid = None
    pieces = []
    with open(results_path) as f:
        current = None
        for line in f:
            w = line.split()
            if w[0] == "case":
                current = results.setdefault(int(w[1]), {"area": float(w[2]), "rings": []})
            elif w[0] == "failed":
                results[int(w[1])] = None
                current = None
            elif w[0] == "grid":
                grid = {"area": float(w[1]), "rings": []}
                current = grid
            elif w[0] == "piece":
                v = [float(t) for t in w[1:]]
                pieces.append(list(zip(v[0::2], v[1::2])))
            elif w[0] == "ring":
                v = [float(t) for t in w[1:]]
                current["rings"].append(list(zip(v[0::2], v[1::2])))
    for index, (kind, d, pts) in enumerate(cases):
        got = results.get(index, "missing")
        if got is None or got == "missing":
            faults.append("case %d (%s %r): %s" % (index, kind, d, "refused" if got is None else "no result"))
            continue
        ref = reference(kind, d, pts)
        shape = parcel_overlay.face_geometry(got["rings"]) if got["rings"] else Polygon()
        if got["rings"] and not shape.is_valid:
            faults.append("case %d (%s %r): not valid: %s" % (index, kind, d, shape.wkt[:200]))
        if not math.isclose(shape.area, got["area"], rel_tol=1e-9, abs_tol=1e-9):
            faults.append("case %d: rings hold %r, the area said %r" % (index, shape.area, got["area"]))
        slack = arc_slack(kind, d, pts) + SNAP * ref.length + 1e-6 * ref.area
        if abs(got["area"] - ref.area) > slack:
            faults.append("case %d (%s %r): area %r, reference %r" % (index, kind, d, got["area"], ref.area))
    if grid is None:
        faults.append("no grid union")
    else:
        polys = [Polygon(p) for p in pieces]
        ref = unary_union([p if p.is_valid else p.buffer(0) for p in polys])
        shape = parcel_overlay.face_geometry(grid["rings"])
        if not shape.is_valid:
            faults.append("grid union not valid")
        slack = SNAP * ref.length + 1e-6 * ref.area
        if abs(grid["area"] - ref.area) > slack:
            faults.append("grid union %r, reference %r" % (grid["area"], ref.area))
    for fault in faults[:50]:
        print(fault)
    return 1 if faults else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "cases":
        write_cases(int(sys.argv[2]), sys.argv[3])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Writes tests/data/mapview/append-area.txt: for each case the neighbour
rings, the drawn line and the area that appending the line must give, worked
out independently with shapely: the faces of the line noded with the
neighbours' rings, less the faces a neighbour covers, and of those the one
that holds a point half a unit beside the first drawn segment.

Run from the repository root: /usr/bin/python3 scripts/mapview/make-append-area-table.py
"""
import math
import shapely
from shapely.geometry import LineString, Polygon, Point
from shapely.ops import polygonize, unary_union

CASES = [
    # name, neighbour rings, drawn line
    ("gap-between-two", [[(0, 0), (10, 0), (10, 10), (0, 10)], [(20, 0), (30, 0), (30, 10), (20, 10)],
                         [(0, -10), (30, -10), (30, 0), (0, 0)]],
     [(5, 10), (5, 20), (25, 20), (25, 10)]),
    ("notch", [[(0, 0), (30, 0), (30, 30), (0, 30), (0, 20), (10, 20), (10, 10), (0, 10)]],
     [(0, 25), (-10, 25), (-10, 5), (5, 5)]),
    ("cap-on-one", [[(100, 100), (140, 100), (140, 120), (100, 120)]],
     [(110, 110), (110, 135), (130, 135), (130, 110)]),
    ("slanted-three", [[(0, 0), (10, 0), (10, 10), (0, 10)], [(10, 0), (20, 0), (20, 10), (10, 10)],
                       [(20, 0), (30, 0), (30, 10), (20, 10)]],
     [(3, 5), (3, -7.5), (15, -12.25), (27, -7.5), (27, 5)]),
]


def side_points(line):
    (ax, ay), (bx, by) = line[0], line[1]
    de, dn = bx - ax, by - ay
    length = math.hypot(de, dn)
    mx, my = (ax + bx) / 2, (ay + by) / 2
    return [Point(mx + dn * 0.5 / length, my - de * 0.5 / length),
            Point(mx - dn * 0.5 / length, my + de * 0.5 / length)]


def expected_face(rings, line):
    neighbours = [Polygon(r) for r in rings]
    noded = unary_union([LineString(line)] + [n.exterior for n in neighbours])
    faces = [f for f in polygonize(noded)
             if not any(n.contains(f.representative_point()) for n in neighbours)]
    hits = [f for f in faces if any(f.contains(p) for p in side_points(line))]
    assert len(hits) == 1, "%d hits: a case must have exactly one uncovered face beside the first segment" % len(hits)
    return hits[0]


def fmt(points):
    return " ".join("%.10g,%.10g" % p for p in points)


def main():
    out = ["# AppendArea cases made by scripts/mapview/make-append-area-table.py with shapely %s" % shapely.__version__,
           "# case <name>; ring <x,y ...> per neighbour; line <x,y ...>; area <value>; vertices <x,y ...>"]
    for name, rings, line in CASES:
        face = expected_face(rings, line)
        out.append("case " + name)
        for r in rings:
            out.append("ring " + fmt(r))
        out.append("line " + fmt(line))
        out.append("area %.10g" % face.area)
        out.append("vertices " + fmt(list(face.exterior.coords)[:-1]))
    with open("tests/data/mapview/append-area.txt", "w") as f:
        f.write("\n".join(out) + "\n")


main()

#!/usr/bin/python3
"""Writes tests/data/mapview/cogo-intersect.txt: pairs of segments and the
crossing of the lines through them as shapely finds it (each segment
stretched a thousandfold about its middle first), for the CoGo intersection
tool's tests. Nothing here runs at test time.

Run from the repository root: /usr/bin/python3 scripts/mapview/make-intersect-table.py
"""
import shapely
from shapely.geometry import LineString

CASES = [
    ((650010.0, 240020.0), (650110.0, 240020.0), (650060.0, 239950.0), (650060.0, 240150.0)),
    ((650000.0, 240000.0), (650040.0, 240030.0), (650200.0, 240000.0), (650150.0, 240020.0)),
    ((650000.0, 240000.0), (650030.0, 240010.0), (650000.0, 240020.0), (650010.0, 240030.0)),
    ((100.25, 300.5), (180.75, 340.125), (120.0, 400.0), (160.0, 260.0)),
]


def stretched(a, b):
    mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
    return LineString([(mx + (a[0] - mx) * 1000, my + (a[1] - my) * 1000),
                       (mx + (b[0] - mx) * 1000, my + (b[1] - my) * 1000)])


def main():
    out = ["# CoGo intersections by shapely %s, written by scripts/mapview/make-intersect-table.py" % shapely.__version__,
           "# <a1x> <a1y> <a2x> <a2y> <b1x> <b1y> <b2x> <b2y> <x> <y>"]
    for a1, a2, b1, b2 in CASES:
        p = stretched(a1, a2).intersection(stretched(b1, b2))
        out.append(" ".join("%.10f" % v for v in (a1 + a2 + b1 + b2 + (p.x, p.y))))
    with open("tests/data/mapview/cogo-intersect.txt", "w") as f:
        f.write("\n".join(out) + "\n")


main()

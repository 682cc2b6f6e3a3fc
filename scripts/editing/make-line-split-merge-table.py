#!/usr/bin/python3
"""Writes tests/data/editing/line-split-merge.txt: line records cut by a line
(the pieces shapely.ops.split makes, by length) and line records merged (the
parts and length of their shapely unary_union), for the line split and merge
tests. Nothing here runs at test time.

Run from the repository root: /usr/bin/python3 scripts/editing/make-line-split-merge-table.py
"""
import shapely
from shapely.geometry import LineString
from shapely.ops import split, unary_union

SPLITS = [
    # source, cut
    ([(0, 0), (10, 0)], [(4, -5), (4, 5)]),
    ([(0, 0), (10, 10), (20, 0), (30, 10)], [(-5, 5), (35, 5)]),
    ([(0, 0), (10, 0), (10, 10)], [(5, 5), (15, -5)]),
    ([(0, 0), (10, 0), (20, 0)], [(10, -5), (10, 5)]),
    ([(650000.5, 240000.25), (650100.75, 240080.5)], [(650050, 239900), (650060, 240200)]),
    ([(0, 0), (10, 0)], [(20, -5), (20, 5)]),
    ([(0, 0), (10, 0)], [(10, 0), (10, 5)]),
]

MERGES = [
    [[(0, 0), (10, 0)], [(10, 0), (10, 10)]],
    [[(0, 0), (5, 5)], [(10, 0), (5, 5)], [(5, 5), (5, 12)]],
    [[(0, 0), (10, 10)], [(0, 10), (10, 0)]],
    [[(0, 0), (10, 0)], [(5, 0), (15, 0)]],
    [[(0, 0), (10, 0)], [(0, 0), (10, 0)]],
    [[(0, 0), (10, 0)], [(20, 0), (30, 5)]],
]


def text(points):
    return "line:[" + " ".join("%.10g,%.10g" % p for p in points) + "]"


def parts(g):
    return list(g.geoms) if hasattr(g, "geoms") else [g]


def main():
    out = ["# Line splits and merges by shapely %s, written by scripts/editing/make-line-split-merge-table.py" % shapely.__version__,
           "# split|<source>|<cut>|<pieces>|<lengths, ascending>",
           "# merge|<line>;<line>...|<parts>|<length>"]
    for source, cut in SPLITS:
        pieces = parts(split(LineString(source), LineString(cut)))
        lengths = sorted(p.length for p in pieces)
        out.append("split|%s|%s|%d|%s" % (text(source), text(cut), len(pieces), " ".join("%.10f" % l for l in lengths)))
    for lines in MERGES:
        merged = unary_union([LineString(l) for l in lines])
        out.append("merge|%s|%d|%.10f" % (";".join(text(l) for l in lines), len(parts(merged)), merged.length))
    with open("tests/data/editing/line-split-merge.txt", "w") as f:
        f.write("\n".join(out) + "\n")


main()

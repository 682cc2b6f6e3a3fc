#!/usr/bin/env python3
"""Checks area divisions with shapely, from the parcel and the method alone.

  area_division_check.py FILE

FILE holds one case a line: "method|parameters|parcel WKT|part;part...", each
part a GEOMETRYCOLLECTION of its rings as closed LINESTRINGs.
The methods: count N, size U (square metres), areas V V.., ratios R R.. .
A case passes when the parts cover the parcel (their union less the parcel
and the parcel less their union both under 1e-6 of its area), no two
overlap by more than that, and each part has the area the method asks for.
Prints "ok N" or one line a fault, and exits 1 on a fault.
"""
import math
import sys

from functools import reduce

from shapely import wkt
from shapely.geometry import Polygon
from shapely.ops import unary_union


def region(text):
    """A part written as its rings (a collection of closed lines): the area
    inside an odd number of them."""
    rings = [Polygon(line.coords) for line in wkt.loads(text).geoms]
    return reduce(lambda a, b: a.symmetric_difference(b), rings)


def expected(method, values, area):
    if method == "count":
        n = int(values[0])
        return [area / n] * n
    if method == "size":
        u = values[0]
        n = math.ceil(area / u - 1e-9)
        return [u] * (n - 1) + [area - u * (n - 1)]
    if method == "areas":
        rest = area - sum(values)
        return list(values) + ([rest] if rest > 1e-9 * area else [])
    if method == "ratios":
        return [area * r / sum(values) for r in values]
    raise ValueError(method)


def check(line):
    method, params, parcel_text, parts_text = line.rstrip("\n").split("|")
    parcel = wkt.loads(parcel_text)
    parts = [region(t) for t in parts_text.split(";") if t]
    area = parcel.area
    tol = 1e-6 * area
    want = expected(method, [float(v) for v in params.split()], area)
    faults = []
    if len(parts) != len(want):
        faults.append("%d parts, %d wanted" % (len(parts), len(want)))
    for i, (p, w) in enumerate(zip(parts, want)):
        if not p.is_valid:
            faults.append("part %d is not valid" % i)
        if abs(p.area - w) > tol:
            faults.append("part %d has %.6f, %.6f wanted" % (i, p.area, w))
    union = unary_union(parts)
    if union.difference(parcel).area > tol:
        faults.append("%.6f of the parts outside the parcel" % union.difference(parcel).area)
    if parcel.difference(union).area > tol:
        faults.append("%.6f of the parcel in no part" % parcel.difference(union).area)
    overlap = sum(parts[i].intersection(parts[j]).area for i in range(len(parts)) for j in range(i + 1, len(parts)))
    if overlap > tol:
        faults.append("the parts overlap by %.6f" % overlap)
    return faults


def main():
    lines = [l for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
    bad = 0
    for n, line in enumerate(lines):
        faults = check(line)
        if faults:
            bad += 1
            print("case %d (%s): %s" % (n, line.split("|")[0] + " " + line.split("|")[1], "; ".join(faults)))
    if bad:
        sys.exit(1)
    print("ok", len(lines))


if __name__ == "__main__":
    main()

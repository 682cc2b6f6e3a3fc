#!/usr/bin/python3
"""Checks a whole tree-register run on the project of make_municipal_project.py:

  check_tree_run.py FOLDER

The six result layers (read from their MAP files with read_map_tab.py)
beside shapely: the union of each tree zone, the utility zones united against
the union of the same buffers, their intersection with the root zones and
the public space less the utility zones, total areas within 0.5 %; the
result group "Elemzés" of the saved project; the single trees' values: the
known checkpoints, and every tree's environmental values beside numpy's
float32 evaluation. Prints what differs and exits 1 then.
"""
import json
import os
import re
import sys

import numpy as np
from osgeo import ogr
from shapely.geometry import LineString, Point, Polygon, shape
from shapely.ops import unary_union

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_map_tab import records  # noqa: E402

RESULTS = ("statzona", "gyokerzona", "csurgozona", "kozmuvedo", "kozmukonf", "beultetheto")
# The checkpoints of the marked trees: pdbe0, pdbe1, pfte0, pfte1, then CO2,
# O2 and leaf figure where known.
TREE_VALUES = {
    "z4-s3": (40, 8, 1120000, 230000),
    "z4-s45": (50, 12, 1400000, 350000),
    "z4-s2": (20, 4, 560000, 20000),
    "z7": (0, 0, 0, 0),
    "z8": (99999, 99999, 1, 1),
}
ENV_VALUES = {
    "tilia": (194.83956204817332, 233.8074837484823, 54),
    "quercus": (136.38769473441573, 150.02646745959333, 32.4),
}
LISTED = {"tilia europaea", "platanus acerifolia", "acer negundo", "populus nigra ''italica''", "acer campestre"}

faults = []


def near(what, ours, reference, share=0.005):
    if not abs(ours - reference) <= share * abs(reference):
        faults.append("%s: %r, reference %r" % (what, ours, reference))


def ring_polygon(rings):
    # Outer rings and the holes inside them, told apart by containment.
    polys = [Polygon(r) for r in rings if len(r) >= 3]
    polys.sort(key=lambda p: -p.area)
    shells = []
    for p in polys:
        for s in shells:
            if s[0].contains(p.representative_point()):
                s[1].append(p)
                break
        else:
            shells.append((p, []))
    return unary_union([s.difference(unary_union(h)) if h else s for s, h in shells])


def result(folder, name):
    pieces = [ring_polygon(rings) for kind, rings in records(os.path.join(folder, name + ".map")) if kind == 3]
    return pieces


def env(d, h, s, listed):
    f = np.float32
    divisor = float(f(d) if listed else f(d) / f(0.7))
    k = 0.4 if d <= 28 else 0.6
    base = (d * d) * h * float(f(0.508523)) * k * float(f(1.59645)) / divisor if divisor > 0 else 0.0
    co2 = (1.0 if s >= 4 else 0.7 if s >= 3 else 0.4) * base
    return co2, co2 * float(f(1.2) if listed else f(1.1)), d * 27 / 100 * (5 if listed else 3)


def main():
    folder = sys.argv[1]
    layers = json.load(open(os.path.join(folder, "layers.json"), encoding="utf-8"))
    ours = {name: result(folder, name) for name in RESULTS}
    for name, pieces in ours.items():
        if not pieces:
            faults.append("%s holds no area" % name)

    trees = [(shape(f["geometry"]), f["properties"]) for f in layers["egyesfa"]]
    zones = {}
    for k, name in ((9, "statzona"), (15, "gyokerzona"), (27, "csurgozona")):
        zones[name] = unary_union([p.buffer(a["TORZSATM_2"] / 200 * k, 64) for p, a in trees])
        near(name, sum(p.area for p in ours[name]), zones[name].area)

    buffers = [LineString(f["geometry"]["coordinates"]).buffer(3, 64) for f in layers["vizvezetek"]]
    buffers += [LineString(f["geometry"]["coordinates"]).buffer(f["properties"]["TAV"], 64)
                for f in layers["gazvezetek"]]
    buffers += [Point(f["geometry"]["coordinates"]).buffer(1, 64) for f in layers["akna"]]
    utility = unary_union(buffers)
    near("kozmuvedo united", unary_union(ours["kozmuvedo"]).area, utility.area)
    # The thin zone of the service pipe keeps its ends: 6 m long, 0.8 m wide each side.
    service = LineString(layers["gazvezetek"][-1]["geometry"]["coordinates"])
    stored = unary_union(ours["kozmuvedo"]).intersection(service.buffer(0.8, 64))
    near("the service pipe's zone", stored.area, service.buffer(0.8, 64).area)

    near("kozmukonf", sum(p.area for p in ours["kozmukonf"]), utility.intersection(zones["gyokerzona"]).area)
    space = unary_union([shape(f["geometry"]) for f in layers["kozterulet"]])
    near("beultetheto", sum(p.area for p in ours["beultetheto"]), space.difference(utility).area)

    # The result group of the saved project holds the six layers.
    lines = open(os.path.join(folder, "Varos.rvp"), encoding="utf-8-sig").read().splitlines()
    names = []
    for i, line in enumerate(lines):
        indent = line[:len(line) - len(line.lstrip("\t"))]
        if line.strip() != "Begin LayerGroup":
            continue
        end = lines.index(indent + "End LayerGroup", i)
        if indent + "\tName=Elemzés" in lines[i:end]:
            names = [m.group(1) for m in (re.match(indent + "\t\tName=(.*)$", x) for x in lines[i:end]) if m]
    if sorted(names) != sorted(RESULTS):
        faults.append("the group Elemzés holds %r" % names)
    # It is the project's first layer, drawn over the fills it was made from.
    first = next((m.group(1) for m in (re.match(r"^\t\tName=(.*)$", x) for x in lines) if m), None)
    if first != "Elemzés":
        faults.append("the project's first layer is %r, not the group Elemzés" % first)

    source = ogr.Open(os.path.join(folder, "egyesfa.shp"))
    layer = source.GetLayer(0)
    count = 0
    for feature in layer:
        count += 1
        a = feature.items()
        mark = a.get("JEL") or ""
        if mark in TREE_VALUES:
            got = tuple(a.get(k) for k in ("pdbe0", "pdbe1", "pfte0", "pfte1"))
            if got != TREE_VALUES[mark]:
                faults.append("tree %s: values %r, expected %r" % (mark, got, TREE_VALUES[mark]))
        got = tuple(a.get(k) for k in ("EVI_CO2_KG", "EVI_O2_KG", "LEVELF"))
        listed = a["LATIN_NEV"].lower() in LISTED
        expected = env(a["TORZSATM_2"], a["MAGASSAG_1"], a["EG_K_PONT"], listed)
        if mark in ENV_VALUES and tuple(round(v, 9) for v in expected) != tuple(round(v, 9) for v in ENV_VALUES[mark]):
            faults.append("numpy gives %r for %s" % (expected, mark))
        # Stored with two decimals.
        if None in got or any(abs(g - e) > 0.0051 for g, e in zip(got, expected)):
            faults.append("tree %d (%s): environmental values %r, numpy %r" % (count, a["LATIN_NEV"], got, expected))
    if count != len(trees):
        faults.append("%d trees read back of %d" % (count, len(trees)))

    for fault in faults[:20]:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()

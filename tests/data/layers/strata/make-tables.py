#!/usr/bin/python3
# Makes the aggregation fixtures: sample points, plots (points, lines, areas)
# and the statistics every plot must receive, computed independently with
# numpy, scipy and shapely. Run from anywhere; writes beside itself.
# Needs python3-numpy, python3-scipy and python3-shapely.
import math
import os
import random

import numpy as np
from scipy.stats import entropy
from shapely.geometry import LineString, Point, Polygon

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(35)

species = ["Oak", "oak", "Birch", "Pine", "Spruce", "BIRCH"]
points = []
for i in range(400):
    x = rng.randint(0, 10000) / 100
    y = rng.randint(0, 10000) / 100
    height = rng.randint(0, 2500) / 100
    count = rng.randint(1, 6)
    name = rng.choice(species)
    points.append((x, y, height, count, name))

plots = [
    ("point", [(20.0, 20.0)]),
    ("point", [(50.5, 50.25)]),
    ("point", [(80.0, 30.0)]),
    ("point", [(10.0, 90.0)]),
    ("point", [(-50.0, -50.0)]),
    ("line", [(0.0, 10.0), (40.0, 60.0), (90.0, 60.0)]),
    ("line", [(70.0, 0.0), (70.0, 100.0)]),
    ("area", [(10.0, 10.0), (40.0, 10.0), (40.0, 35.0), (10.0, 35.0)]),
    ("area", [(55.0, 55.0), (95.0, 60.0), (60.0, 95.0)]),
]

# Field name, type (Int 4, Real 12, String 16), expression.
columns = [
    ("n", 4, "Num(Height)"),
    ("sum", 12, "Sum(Height)"),
    ("avg5", 12, "Avg(Height, 5)"),
    ("dev", 12, "Dev(Height)"),
    ("lo", 12, "Min(Height)"),
    ("hi", 12, "Max(Height)"),
    ("p50", 12, "Perc(Height,50)"),
    ("p90", 12, "Perc(Height,90,2)"),
    ("sumw", 12, "SumW(Height,Count)"),
    ("avgw", 12, "AvgW(Height,Count)"),
    ("devw", 12, "DevW(Height,Count)"),
    ("uniq", 4, "Uniq(Count)"),
    ("fv3", 12, "FreqVal(Count,3)"),
    ("ent", 12, "Ent(Count)"),
    ("sn", 4, "Num(Species)"),
    ("su", 4, "Uniq(Species)"),
    ("soak", 12, "FreqVal(Species,OAK)"),
    ("sent", 12, "Ent(Species)"),
]


def matches(kind, coords, x, y):
    p = Point(x, y)
    if kind == "point":
        return Point(coords[0]).distance(p) < 10
    if kind == "line":
        return LineString(coords).distance(p) < 2.5
    return Polygon(coords).contains(p)


def percentile(values, k):
    v = np.sort(np.array(values))
    n = len(v)
    i = int((n - 1) * k / 100)
    return float(v[min(max(i, 0), n - 1)])


def stats(rows):
    h = np.array([r[2] for r in rows], dtype=float)
    c = np.array([r[3] for r in rows], dtype=float)
    s = [r[4].lower() for r in rows]
    n = len(rows)
    out = {}
    out["n"] = n
    out["sum"] = float(h.sum()) if n else 0.0
    h5 = h[h >= 5]
    out["avg5"] = float(h5.mean()) if len(h5) else 0.0
    out["dev"] = float(np.std(h, ddof=1)) if n >= 2 else 0.0
    out["lo"] = float(h.min()) if n else 0.0
    out["hi"] = float(h.max()) if n else 0.0
    out["p50"] = percentile(h, 50) if n else 0.0
    h2 = h[h >= 2]
    out["p90"] = percentile(h2, 90) if len(h2) else 0.0
    out["sumw"] = float((h * c).sum()) if n else 0.0
    out["avgw"] = float((h * c).sum() / c.sum()) if n else 0.0
    if n:
        sw = c.sum()
        svw = (h * c).sum()
        out["devw"] = float(math.sqrt(max(((h * c) ** 2).sum() - svw * svw / sw, 0) / sw))
    else:
        out["devw"] = 0.0
    values, counts = np.unique(c, return_counts=True)
    out["uniq"] = len(values)
    out["fv3"] = float(counts[values == 3].sum() * 100.0 / n) if n else 0.0
    out["ent"] = float(entropy(counts, base=2)) if n else 0.0
    names, ncounts = np.unique(np.array(s), return_counts=True) if n else ([], [])
    out["sn"] = n
    out["su"] = len(names)
    out["soak"] = float(sum(k for name, k in zip(names, ncounts) if name == "oak") * 100.0 / n) if n else 0.0
    out["sent"] = float(entropy(ncounts, base=2)) if n else 0.0
    return out


def geometry_text(kind, coords):
    body = " ".join("%.12g,%.12g" % xy for xy in coords)
    return "%s:[%s]" % (kind, body)


with open(os.path.join(here, "points.txt"), "w") as f:
    f.write("x\ty\tHeight\tCount\tSpecies\n")
    for p in points:
        f.write("%.2f\t%.2f\t%.2f\t%d\t%s\n" % p)

with open(os.path.join(here, "plots.txt"), "w") as f:
    f.write("geometry\t" + "\t".join("%s|%d|%s" % col for col in columns) + "\n")
    for kind, coords in plots:
        rows = [p for p in points if matches(kind, coords, p[0], p[1])]
        s = stats(rows)
        f.write(geometry_text(kind, coords) + "\t" + "\t".join(repr(s[col[0]]) for col in columns) + "\n")

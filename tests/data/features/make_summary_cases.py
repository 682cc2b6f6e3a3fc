#!/usr/bin/env python3
"""Writes summary_cases.txt: a table of rows and what SQLite's GROUP BY and
Python's statistics module answer for it. Run from this folder; the output
is committed so the tests need neither at run time.

Lines (fields separated by tabs, NULL for no value):
  row    key  int  real
  group  key  count(int) min(int) max(int) sum(int) avg(int) stdev(int)
              count(real) min(real) max(real) sum(real) avg(real) stdev(real)
  nstat  label value      statistics of the real column over all rows
  tstat  label value      statistics of the key column over all rows
"""
import math
import random
import sqlite3
import statistics
from collections import Counter

random.seed(20261216)
words = ["oak", "ash", "beech", "pine", "spruce", "larch", "birch", "alder",
         "maple", "elm", "lime", "yew", "fir", "hazel", "willow", "Z9", "a1"]
rows = []
for _ in range(400):
    w = random.choice(words)
    w = "".join(c.upper() if random.random() < 0.3 else c for c in w)
    if random.random() < 0.05:
        w = ""
    i = None if random.random() < 0.1 else random.randint(-500, 500)
    r = None if random.random() < 0.1 else round(random.uniform(-100, 1000), 3)
    rows.append((w, i, r))
# One clear mode of the real column.
for k in range(7):
    rows.append(("mode", 1, 12.5))

db = sqlite3.connect(":memory:")
db.execute("create table t (k text, i integer, r real)")
db.executemany("insert into t values (?, ?, ?)", rows)


def dev(values):
    return statistics.stdev(values) if len(values) >= 2 else 0.0


def fmt(v):
    if v is None:
        return "NULL"
    return v if isinstance(v, str) else repr(v)


out = []
for w, i, r in rows:
    out.append("row\t%s\t%s\t%s" % (w, fmt(i), fmt(r)))

query = ("select k, count(i), min(i), max(i), sum(i), avg(i), count(r), min(r), max(r), "
         "sum(r), avg(r) from t group by k collate nocase order by k collate nocase")
for k, ci, mini, maxi, si, ai, cr, minr, maxr, sr, ar in db.execute(query):
    ints = [i for w, i, r in rows if w.lower() == k.lower() and i is not None]
    reals = [r for w, i, r in rows if w.lower() == k.lower() and r is not None]
    out.append("group\t" + "\t".join(fmt(v) for v in (
        k, ci, mini or 0, maxi or 0, si or 0, ai or 0.0, dev(ints),
        cr, minr or 0.0, maxr or 0.0, sr or 0.0, ar or 0.0, dev(reals))))

reals = [r for w, i, r in rows if r is not None]


def entropy(counts, n):
    return -sum(c / n * math.log2(c / n) for c in counts)


nstats = [
    ("Num", len(reals)), ("Minimum", min(reals)), ("Maximum", max(reals)),
    ("Sum", math.fsum(reals)), ("Average", statistics.mean(reals)), ("Dev", statistics.stdev(reals)),
    ("Median", statistics.median_low(reals)), ("Frequent", statistics.mode(reals)),
    ("Entropy", entropy(Counter(reals).values(), len(reals))),
]
for label, v in nstats:
    out.append("nstat\t%s\t%r" % (label, v))
out.append("nstat\tEmpty\t%d" % sum(1 for w, i, r in rows if r is None))

keys = sorted((w for w, i, r in rows), key=str.upper)
folded = Counter(w.upper() for w in keys)
tstats = [
    ("Num", len(keys)), ("Minimum", keys[0]), ("Maximum", keys[-1]),
    ("Median", keys[(len(keys) - 1) // 2]), ("Frequent", folded.most_common(1)[0][0]),
    ("Entropy", entropy(folded.values(), len(keys))),
]
for label, v in tstats:
    out.append("tstat\t%s\t%s" % (label, v))

with open("summary_cases.txt", "w") as f:
    f.write("\n".join(out) + "\n")

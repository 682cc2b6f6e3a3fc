#!/usr/bin/python3
# Writes class_bounds.txt: for each case the style, class count, values and
# the expected class bounds, computed with numpy independently of the layer
# code. Run: /usr/bin/python3 make_class_bounds.py > class_bounds.txt
import numpy as np

rng = np.random.default_rng(7)
cases = [
    ("Equal", 5, np.array([0.0, 100.0, 37.0, 12.5])),
    ("Equal", 7, rng.uniform(-50, 1000, 40)),
    ("Deviation", 4, np.array([1.0, 2.0, 3.0, 4.0, 5.0])),
    ("Deviation", 6, rng.normal(20, 4, 60)),
    ("Quantile", 4, np.array([8.0, 3.0, 1.0, 7.0, 2.0, 6.0, 5.0, 4.0])),
    ("Quantile", 5, rng.integers(0, 100, 37).astype(float)),
    ("Quantile", 6, np.array([4.0, 1.0, 3.0])),
]

# The layer field keeps six decimals; the values carry four.
for style, count, values in cases:
    values = np.round(values, 4)
    bounds = []
    if style == "Equal":
        lo, hi = values.min(), values.max()
        edges = np.linspace(lo, hi, count)
        step = (hi - lo) / (count - 1)
        bounds = [(e, e + step) for e in edges]
    elif style == "Deviation":
        mean = values.mean()
        t = 2 * values.std(ddof=1)
        step = 2 * t / (count - 1)
        bounds = [(mean - t + j * step, mean - t + (j + 1) * step) for j in range(count)]
    else:
        s = np.sort(values)
        n = len(s)
        a = 0
        for j in range(count):
            b = (j + 1) * n // count
            if b > a:
                bounds.append((s[a], s[b - 1]))
            a = b
    print("%s;%d;%s;%s" % (style, count, ",".join(repr(float(v)) for v in values),
                           ",".join("%r:%r" % (float(l), float(h)) for l, h in bounds)))

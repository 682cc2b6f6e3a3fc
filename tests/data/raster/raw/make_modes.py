#!/usr/bin/python3
"""Colour modes 4-11 of the raw fixtures, computed with numpy from the
samples alone: file, mode, level, column, row, then the values."""
import numpy as np
import os

os.chdir(os.path.dirname(os.path.abspath(__file__)))
W, H = 37, 23


def bil(name, dtype, bands):
    a = np.fromfile(name, dtype=dtype).reshape(H, bands, W)
    return [a[:, b, :] for b in range(bands)]


def bsq(name, dtype, bands):
    a = np.fromfile(name, dtype=dtype).reshape(bands, H, W)
    return [a[b] for b in range(bands)]


rgb = bil("rgb.bil", np.uint8, 3)
dem = bil("dem.bil", "<i2", 1)
flt = bsq("flt", "<f4", 2)
f32 = np.float32
points = [(0, 0), (1, 1), (5, 4), (11, 9), (36, 22), (20, 0), (0, 13)]
out = []


def at(band, x, y, level):
    s = 1 << level
    return band[y // s * s, x // s * s]


for level in range(4):
    for x, y in points:
        s0, s1, s2 = (int(at(b, x, y, level)) for b in rgb)
        out.append(("rgb.bil", 4, level, x, y, ((s1 - s2) * 5 + s0 * 11) >> 4, ((s0 * 2 - s1 + s2) * 8) >> 4,
                    (s1 * 18 + s2 * 8 - s0 * 10) >> 4))
        for name, bands in (("rgb.bil", rgb), ("flt.hdr", flt)):
            p, q = f32(at(bands[0], x, y, level)), f32(at(bands[1], x, y, level))
            out.append((name, 5, level, x, y, p - q))
            out.append((name, 6, level, x, y, f32(0) if q == 0 else p / q))
            out.append((name, 7, level, x, y, f32(0) if p + q == 0 else (p - q) / (p + q)))
        for name, band, size in (("dem.bil", dem[0], 30.0), ("flt.hdr", flt[0], 30.0)):
            def v(cx, cy):
                return f32(band[cy, cx]) if 0 <= cx < W and 0 <= cy < H else f32(0)
            e = f32(at(band, x, y, level))
            a, b, c = v(x - 1, y - 1), v(x, y - 1), v(x + 1, y - 1)
            d, f = v(x - 1, y), v(x + 1, y)
            g, h, i = v(x - 1, y + 1), v(x, y + 1), v(x + 1, y + 1)
            shade = f32(-2) * a - b - d + f + h + f32(2) * i
            dy = ((a + b + c) - (g + h + i)) / f32(6 * size)
            dx = ((c + f + i) - (a + d + g)) / f32(6 * size)
            aspect = f32(90) - np.arctan2(-dy, -dx) * f32(180) / f32(np.pi)
            if aspect < 0:
                aspect += f32(360)
            out.append((name, 8, level, x, y, e, shade))
            out.append((name, 9, level, x, y, shade + f32(128)))
            out.append((name, 10, level, x, y, aspect))
            out.append((name, 11, level, x, y, f32(100) * np.sqrt(dx * dx + dy * dy)))

with open("modes.txt", "w") as fh:
    for row in out:
        fh.write(" ".join(str(v) if isinstance(v, (int, str)) else repr(float(v)) for v in row) + "\n")

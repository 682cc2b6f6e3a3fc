#!/usr/bin/python3
"""Stems of a photo computed independently with numpy: grey levels, the
21 x 5 box mean of vertical differences by cumulative sums, column profiles
of each scan line, valleys and peaks of the edge profile, tracks across scan
lines. Prints one "row left right" line per stem.

usage: stem_reference.py PHOTO [image_dist sensor_width]"""
import math
import sys

import numpy as np
from PIL import Image

ALPHA = math.atan(0.02)


def c_div(a, b):
    """Integer division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def grey_of(path):
    rgb = np.asarray(Image.open(path).convert("RGB"), dtype=np.int64)
    return (20 * rgb[:, :, 0] + 38 * rgb[:, :, 1] + 6 * rgb[:, :, 2]) >> 6


def texture_of(grey):
    h, w = grey.shape
    d = np.zeros((h + 20, w), dtype=np.int64)  # rows -10 .. h + 9
    if h > 1:
        diff = np.abs(grey[1:, :] - grey[:-1, :])
        d[10:10 + h - 1, :] = diff
        d[0:10, :] = diff[0, :]
    c = np.vstack([np.zeros((1, w), dtype=np.int64), np.cumsum(d, axis=0)])
    rows = c[21:21 + h, :] - c[0:h, :]  # 21 rows centred on each row
    padded = np.hstack([rows[:, :1], rows[:, :1], rows, rows[:, -1:], rows[:, -1:]])
    cc = np.hstack([np.zeros((h, 1), dtype=np.int64), np.cumsum(padded, axis=1)])
    box = cc[:, 5:5 + w] - cc[:, 0:w]
    return box // 105


def ray(c, r, w, h, sensor, dist, qv):
    p = sensor / w
    v = dist * 3000.0 / (3000.0 - dist)
    return np.array([(c - w // 2) * p, (r - h // 2) * qv, v])


def angle(a, b):
    cosine = float(np.dot(a, b)) / (np.linalg.norm(a) * np.linalg.norm(b))
    return math.acos(max(-1.0, min(1.0, cosine)))


def scan_row(tex, y0, wh, wv, sensor, dist):
    h, w = tex.shape
    hh, hv = wh // 2, wv // 2
    prof = tex[max(y0 - hv, 0):min(y0 + hv, h - 1) + 1, :].sum(axis=0)
    idx = np.clip(np.arange(w)[:, None] + np.arange(-hh, hh + 1)[None, :], 0, w - 1)
    smooth = prof[idx].sum(axis=1)
    x = np.arange(w)
    edge = smooth[np.minimum(x + hh, w - 1)] - smooth[np.maximum(x - hh, 0)]
    emax = max(int(edge.max()), 0)
    emin = min(int(edge.min()), 0)
    segs = []
    g = 0
    p = sensor / w
    for i in range(1, w - 1):
        e = int(edge[i])
        if e < c_div(emin, 3) and e < edge[i - 1] and e < edge[i + 1]:
            g = i
        elif e > c_div(emax, 3) and e > edge[i - 1] and e > edge[i + 1] and g > 0:
            a = angle(ray(g, y0, w, h, sensor, dist, p), ray(i, y0, w, h, sensor, dist, p))
            if a > ALPHA and i - g < w // 4:
                if len(segs) < 32:
                    segs.append((y0, g, i))
                g = 0
    return segs


def overlap(t, s):
    return c_div((min(t[2], s[2]) - max(t[1], s[1])) * 100, max(t[2], s[2]) - min(t[1], s[1]))


def stems(grey, dist=10.44, sensor=13.2):
    h, w = grey.shape
    if w < 32 and h < 32:
        return None
    tex = texture_of(grey)
    wv = (w // 384) * 2 + 1
    wh = (w // 768) * 2 + 1
    tracks = []
    row = h * 70 // 100
    while row > h * 30 // 100:
        for s in scan_row(tex, row, wh, wv, sensor, dist):
            for t in tracks:
                last = t[-1]
                if overlap(last, s) > 80 and last[0] - s[0] < 4 * wv:
                    if len(t) < 32:
                        t.append(s)
                    else:
                        t[-1] = s
                    break
            else:
                if len(tracks) < 256:
                    tracks.append([s])
        row -= wv
    out = []
    for i, t in enumerate(tracks):
        if len(t) < 4:
            continue
        if any(len(u) >= 4 and overlap(u[-1], t[-1]) > 80 for u in tracks[:i]):
            continue
        m = h // 2
        if t[0][0] > m:
            m += (t[0][0] - m) // 2
        best = min(range(len(t)), key=lambda k: (abs(t[k][0] - m), k))
        out.append(t[best])
    return out


def main():
    grey = grey_of(sys.argv[1])
    args = [float(a) for a in sys.argv[2:4]]
    found = stems(grey, *args) if args else stems(grey)
    if found is None:
        print("small")
        return
    for row, left, right in found:
        print(row, left, right)


if __name__ == "__main__":
    main()

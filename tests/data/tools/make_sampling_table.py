#!/usr/bin/python3
"""Writes sampling-table.txt: the sampling nets over one concave area, each
feature kept or dropped by shapely (containment, distance to the boundary,
line pieces within the area). One line a case:
method width height originX originY direction insideOnly sideDistance count sumX sumY
where the sums run over every vertex of every feature."""
import math
import os
from shapely.geometry import LineString, Point, Polygon

AREA = [(3.7, 2.2), (96.1, 8.4), (88.3, 71.9), (52.6, 40.3), (14.9, 83.7)]
poly = Polygon(AREA)
C30 = math.cos(math.pi / 6)


def start(m, o, s):
    return m + math.fmod(o - m, s)


def frame(ox, oy, deg):
    t = math.radians(deg)
    c, s = math.cos(t), math.sin(t)
    to_map = lambda u, v: (ox + (u - ox) * c + (v - oy) * s, oy + (v - oy) * c - (u - ox) * s)
    xs = [p[0] for p in AREA]
    ys = [p[1] for p in AREA]
    corners = [(min(xs), min(ys)), (max(xs), min(ys)), (max(xs), max(ys)), (min(xs), max(ys))]
    us, vs = [], []
    for x, y in corners:
        us.append(ox + (x - ox) * c - (y - oy) * s)
        vs.append(oy + (y - oy) * c + (x - ox) * s)
    return to_map, min(us), max(us), min(vs), max(vs)


def arange(first, step, offset, limit):
    out, i = [], 0
    while first + i * step + offset <= limit:
        out.append(first + i * step)
        i += 1
    return out


def case(method, w, h, ox, oy, deg, inside, side):
    to_map, umin, umax, vmin, vmax = frame(ox, oy, deg)
    feats = []

    def point(u, v):
        x, y = to_map(u, v)
        p = Point(x, y)
        if poly.contains(p) and not (side != 0 and poly.exterior.distance(p) < side):
            feats.append([(x, y)])

    def cell(us, vs):
        pts = [to_map(u, v) for u, v in zip(us, vs)]
        n = sum(1 for p in pts if poly.contains(Point(p)))
        if (n == len(pts)) if inside else (n > 0):
            feats.append(pts)

    def meets(us, vs):
        return not (max(us) < umin or min(us) > umax or max(vs) < vmin or min(vs) > vmax)

    if method == 1:
        for v in arange(start(vmin, oy, h), h, 0, vmax):
            for u in arange(start(umin, ox, w), w, 0, umax):
                point(u, v)
    elif method == 2:
        r = h * C30
        c = start(umin, ox, w) - (w / 2 if math.fmod((oy - vmin) / r, 2) >= 1 else 0)
        for j, v in enumerate(arange(start(vmin, oy, r), r, 0, vmax)):
            for u in arange(c + (w / 2 if j % 2 else 0), w, 0, umax):
                point(u, v)
    elif method == 4:
        a, b = w, h
        us, ue = start(umin - a, ox, a), start(umax + a, ox, a)
        vs, ve = start(vmin - b, oy, b), start(vmax + b, oy, b)
        segs = [((us, v), (ue, v)) for v in arange(vs, h, 0, ve)]
        segs += [((u, vs), (u, ve)) for u in arange(us, w, 0, ue)]
        for s, e in segs:
            piece = LineString([to_map(*s), to_map(*e)]).intersection(poly)
            for g in getattr(piece, 'geoms', [piece]):
                if not g.is_empty:
                    feats.append(list(g.coords))
    elif method == 5:
        for v in arange(start(vmin, oy, h) - h / 2, h, -h / 2, vmax):
            for u in arange(start(umin, ox, w) - w / 2, w, -w / 2, umax):
                cell([u - w / 2, u + w / 2, u + w / 2, u - w / 2], [v - h / 2, v - h / 2, v + h / 2, v + h / 2])
    elif method == 6:
        g, s = h * C30, w / 2
        c0 = start(vmin, oy, g) - g / 2
        p0 = start(umin, ox, w) - w
        if math.fmod((oy - c0) / g, 2) >= 1:
            p0 -= s
        if umin >= p0 + w:
            p0 += w
        for j, c in enumerate(arange(c0, g, -g / 2, vmax)):
            bottom, top = c - g / 2, c + g / 2
            for i, q in enumerate(arange(p0, s, -w / 2, umax)):
                if (i + j) % 2 == 0:
                    us, vs = [q - s, q + s, q], [bottom, bottom, top]
                else:
                    us, vs = [q, q + s, q - s], [bottom, top, top]
                if meets(us, vs):
                    cell(us, vs)
    elif method == 7:
        e = w / C30
        st = 0.75 * e
        y00 = vmin + math.fmod(oy - vmin, e) - st
        q = start(umin, ox, w) - 1.5 * w
        if math.fmod((oy - y00) / st, 2) >= 1:
            q -= w / 2
        if umin >= q + w:
            q += w
        for j, y in enumerate(arange(y00, st, -e / 2, vmax)):
            for u in arange(q + (w / 2 if j % 2 else 0), w, -w / 2, umax):
                us = [u, u + w / 2, u + w / 2, u, u - w / 2, u - w / 2]
                vs = [y - e / 2, y - e / 4, y + e / 4, y + e / 2, y + e / 4, y - e / 4]
                if meets(us, vs):
                    cell(us, vs)
    elif method == 8:
        for v in arange(start(vmin, oy, w) - w / 2, w, -w / 2, vmax):
            feats.append([to_map(u, vv) for u, vv in
                          [(umin, v - w / 2), (umax, v - w / 2), (umax, v + w / 2), (umin, v + w / 2)]])
    sx = sum(p[0] for f in feats for p in f)
    sy = sum(p[1] for f in feats for p in f)
    return "%d %.17g %.17g %.17g %.17g %.17g %d %.17g %d %.17g %.17g" % (
        method, w, h, ox, oy, deg, inside, side, len(feats), sx, sy)


CASES = [
    (1, 7, 5, 3.3, 2.1, 0, 1, 0),
    (1, 7, 5, 3.3, 2.1, 0, 1, 4),
    (1, 6, 9, 40.2, 30.9, 30, 1, 0),
    (1, 6, 9, 40.2, 30.9, 90, 1, 2.5),
    (2, 8, 6, 11.1, 7.7, 0, 1, 0),
    (2, 8, 6, 11.1, 17.7, 0, 1, 0),
    (2, 5, 7, 60.3, 20.6, 215, 1, 1.5),
    (4, 10, 12, 5.5, 4.5, 0, 1, 0),
    (4, 9, 11, 50.5, 50.5, 25, 1, 0),
    (5, 9, 7, 20.3, 10.1, 0, 1, 0),
    (5, 9, 7, 20.3, 10.1, 0, 0, 0),
    (5, 8, 8, 33.3, 33.3, 40, 1, 0),
    (5, 8, 8, 33.3, 33.3, 40, 0, 0),
    (6, 10, 9, 12.5, 8.5, 0, 1, 0),
    (6, 10, 9, 12.5, 8.5, 0, 0, 0),
    (6, 7, 8, 44.4, 22.2, 75, 0, 0),
    (7, 9, 9, 21.1, 13.3, 0, 1, 0),
    (7, 9, 9, 21.1, 13.3, 0, 0, 0),
    (7, 6, 6, 70.7, 10.1, 300, 1, 0),
    (8, 11, 0, 5.1, 5.1, 0, 0, 0),
    (8, 7, 0, 50.1, 40.1, 33, 0, 0),
]

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sampling-table.txt")
    with open(out, "w") as f:
        f.write("# area " + " ".join("%r %r" % p for p in AREA) + "\n")
        for c in CASES:
            f.write(case(*c) + "\n")

#!/usr/bin/python3
"""Writes overlay_cases.txt: random overlapping polygon pairs with the areas
and hole counts of their union, intersection and difference as computed by
an independent library (shapely). Run it again only to change the cases."""
import math
import random

from shapely.geometry import Polygon, MultiPolygon


def star(rng, cx, cy, radius, n):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    pts = []
    for a in angles:
        r = rng.uniform(0.3, 1.0) * radius
        pts.append((round(cx + r * math.cos(a), 3), round(cy + r * math.sin(a), 3)))
    return pts


def polygons(g):
    if g.is_empty:
        return []
    if isinstance(g, Polygon):
        return [g]
    if isinstance(g, MultiPolygon):
        return list(g.geoms)
    return [p for p in getattr(g, "geoms", []) if isinstance(p, Polygon)]


def too_close(a, b, gap=0.05):
    """Cases where the overlay's snapping tolerance (0.01) would move a vertex
    are left out: there the two results differ by design."""
    from shapely.geometry import LineString, Point
    for p, q in ((a, b), (b, a)):
        ring = LineString(q + q[:1])
        if any(ring.distance(Point(v)) < gap for v in p):
            return True
    crossings = LineString(a + a[:1]).intersection(LineString(b + b[:1]))
    pts = [(g.x, g.y) for g in getattr(crossings, "geoms", [crossings]) if g.geom_type == "Point"]
    for i in range(len(pts)):
        for j in range(i + 1, len(pts)):
            if math.dist(pts[i], pts[j]) < gap:
                return True
    for p in (a, b):
        n = len(p)
        for i, v in enumerate(p):
            for j in range(n):
                if i in (j, (j + 1) % n):
                    continue
                if LineString([p[j], p[(j + 1) % n]]).distance(Point(v)) < gap:
                    return True
    return False


def text(pts):
    return "area:[" + " ".join("%r,%r" % p for p in pts) + "]"


def main():
    rng = random.Random(20261216)
    out = []
    for i in range(80):
        base = (0.0, 0.0) if i % 2 == 0 else (650000.0, 5200000.0)
        cx, cy = base[0] + rng.uniform(0, 100), base[1] + rng.uniform(0, 100)
        a = star(rng, cx, cy, rng.uniform(20, 60), rng.randint(3, 40))
        b = star(rng, cx + rng.uniform(-30, 30), cy + rng.uniform(-30, 30),
                 rng.uniform(20, 60), rng.randint(3, 40))
        pa, pb = Polygon(a), Polygon(b)
        if not (pa.is_valid and pb.is_valid) or too_close(a, b):
            continue
        out.append("a " + text(a))
        out.append("b " + text(b))
        for name, g in (("union", pa.union(pb)), ("intersection", pa.intersection(pb)),
                        ("difference", pa.difference(pb))):
            polys = polygons(g)
            holes = sum(len(p.interiors) for p in polys)
            out.append("%s %.10f %d" % (name, sum(p.area for p in polys), holes))
    with open("overlay_cases.txt", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

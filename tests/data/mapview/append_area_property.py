#!/usr/bin/python3
"""Random cases for appending an area beside a parcel layer, and the check of
what the map view made of them, against an independent library (shapely).

  append_area_property.py cases COUNT OUT [FIRST]   writes COUNT cases from
                                                    number FIRST (case N is
                                                    always the same)
  append_area_property.py check CASES RESULTS       checks the answers; prints
                                                    every fault, exits 1 on any

The parcels are the first layer of the overlay's property cases
(tests/data/features/parcel_overlay.py: jittered grids, shared edges, holes
touching their shell, 1e-9 jitter, far from the origin or near it). The drawn
line leaves the layer's outline and comes back to it; its ends lie exactly on
a vertex, on an edge, 5-15 mm from a vertex (the overlay snaps within 10 mm)
or inside a parcel. The reference is the face of the line noded with the
parcels' rings that no parcel covers and that holds a point half a unit
beside the first drawn segment.

Case format, one item a line:
  case N
  parcel X Y X Y ... | X Y ...   rings apart by |
  line X Y X Y ...
  ref HITS AREA NEAR PERIMETER   HITS: uncovered faces beside the first
                                 segment (0 or 1); NEAR 1 when the snapping
                                 moves something; PERIMETER: the face's
Result format (written by the test), per case:
  case N ok|none
  ring X Y X Y ...               the appended area's rings
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "features"))
from parcel_overlay import SNAP, make_case, polygon, snapped  # noqa: E402

from shapely.geometry import LineString, MultiPolygon, Point, Polygon  # noqa: E402
from shapely.ops import polygonize, unary_union  # noqa: E402
from shapely.validation import explain_validity  # noqa: E402


def side_points(line):
    (ax, ay), (bx, by) = line[0], line[1]
    de, dn = bx - ax, by - ay
    length = math.hypot(de, dn)
    mx, my = (ax + bx) / 2, (ay + by) / 2
    return [Point(mx + dn * 0.5 / length, my - de * 0.5 / length),
            Point(mx - dn * 0.5 / length, my + de * 0.5 / length)]


def end_point(rng, outline, parcels):
    """A point where the line starts or ends, and its outward direction."""
    t = rng.uniform(0, outline.length)
    p = outline.interpolate(t)
    q = outline.interpolate(min(outline.length, t + 0.01))
    tx, ty = q.x - p.x, q.y - p.y
    n = math.hypot(tx, ty) or 1.0
    # The outline runs either way round: outward is whichever normal leaves the parcels.
    nx, ny = ty / n, -tx / n
    if unary_union(parcels).contains(Point(p.x + nx * 0.05, p.y + ny * 0.05)):
        nx, ny = -nx, -ny
    how = rng.random()
    x, y = p.x, p.y
    if how < 0.3:
        coords = list(outline.coords)
        x, y = min(coords, key=lambda c: math.hypot(c[0] - x, c[1] - y))
    elif how < 0.45:
        coords = list(outline.coords)
        x, y = min(coords, key=lambda c: math.hypot(c[0] - x, c[1] - y))
        d, a = rng.uniform(0.005, 0.015), rng.uniform(0, 2 * math.pi)
        x, y = x + d * math.cos(a), y + d * math.sin(a)
    elif how < 0.6:
        x, y = x - nx * rng.uniform(0.5, 3), y - ny * rng.uniform(0.5, 3)
    elif how < 0.7:
        x, y = x + rng.uniform(-1e-9, 1e-9), y + rng.uniform(-1e-9, 1e-9)
    return (x, y), (nx, ny)


def make_append_case(index):
    rng = random.Random(7919 * index + 5)
    ox, oy, layer, _ = make_case(index)
    parcels = [rings for rings in layer if polygon(rings).is_valid]
    if not parcels:
        return None
    union = unary_union([polygon(r) for r in parcels])
    shape = max(union.geoms, key=lambda g: g.area) if isinstance(union, MultiPolygon) else union
    outline = shape.exterior
    (p0, n0), (p1, n1) = end_point(rng, outline, [polygon(r) for r in parcels]), \
        end_point(rng, outline, [polygon(r) for r in parcels])
    if math.dist(p0, p1) < 1:
        return None
    d0, d1 = rng.uniform(2, 25), rng.uniform(2, 25)
    line = [p0, (p0[0] + n0[0] * d0, p0[1] + n0[1] * d0)]
    if rng.random() < 0.4:
        # A bend half way, out beyond both ends.
        mx, my = (p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2
        d = rng.uniform(5, 30)
        line.append((mx + (n0[0] + n1[0]) * d, my + (n0[1] + n1[1]) * d))
    line += [(p1[0] + n1[0] * d1, p1[1] + n1[1] * d1), p1]
    return ox, oy, parcels, line


def snap_line(parcels, line):
    """The parcels and the line as the overlay nodes them: a line vertex
    within the snap distance of a parcel's vertex lands on it, else one within
    it of an edge becomes a vertex of that edge (of each parcel along it)."""
    parcels = [[list(r) for r in rings] for rings in parcels]
    corners = [p for rings in parcels for r in rings for p in r]
    out = []
    for q in line:
        best = min(corners, key=lambda c: math.dist(c, q))
        if math.dist(best, q) <= SNAP:
            out.append(best)
            continue
        landed = None
        for rings in parcels:
            for r in rings:
                for i in range(len(r)):
                    a, b = r[i - 1], r[i]
                    seg = LineString([a, b])
                    if seg.distance(Point(q)) <= SNAP:
                        if landed is None:
                            p = seg.interpolate(seg.project(Point(q)))
                            landed = (p.x, p.y)
                        r.insert(i, landed)
                        break
        out.append(landed or q)
    return parcels, out


def near_line(parcels, line):
    """Whether the snapping moves something: a line vertex near (but not on) a
    parcel's boundary or vertex, or a parcel vertex near (not on) the line."""
    reach = 3 * SNAP
    drawn = LineString(line)
    for rings in parcels:
        for r in rings:
            ring = LineString(r + r[:1])
            for q in line:
                d = ring.distance(Point(q))
                if 0 < d < reach or any(0 < math.dist(c, q) < reach for c in r):
                    return True
            for c in r:
                if 0 < drawn.distance(Point(c)) < reach:
                    return True
    return False


def reference(parcels, line):
    parcels, line = snap_line(parcels, line)
    polys = [polygon(r) for r in parcels]
    if not all(p.is_valid for p in polys):
        raise ValueError("a snapped parcel crosses itself")
    edges = [LineString(line)]
    for p in polys:
        edges.append(p.exterior)
        edges.extend(p.interiors)
    faces = [f for f in polygonize(unary_union(edges))
             if not any(p.contains(f.representative_point()) for p in polys)]
    hits = [f for f in faces if any(f.contains(s) for s in side_points(line))]
    return hits


def fmt(points):
    return " ".join("%r %r" % p for p in points)


def write_cases(count, path, first=0):
    with open(path, "w") as out:
        written, index = 0, first
        while written < count:
            case = make_append_case(index)
            index += 1
            if case is None:
                continue
            ox, oy, parcels, line = case
            try:
                hits = reference(parcels, line)
            except Exception:  # noqa: BLE001 - the snapped parcels crossed: no reference
                continue
            if len(hits) > 1:
                continue  # both sides open: the tool's choice is its face order
            near = snapped(parcels) or near_line(parcels, line)
            area = hits[0].area if hits else 0.0
            perimeter = hits[0].length if hits else 0.0
            out.write("case %d\n" % (index - 1))
            for rings in parcels:
                out.write("parcel " + " | ".join(fmt(r) for r in rings) + "\n")
            out.write("line " + fmt(line) + "\n")
            out.write("ref %d %r %d %r\n" % (len(hits), area, int(near), perimeter))
            written += 1


def clockwise(ring):
    return sum((b[0] - a[0]) * (b[1] + a[1]) for a, b in zip(ring, ring[1:] + ring[:1])) > 0


def area_geometry(rings):
    shells = [[r] for r in rings if clockwise(r)]
    for hole in (r for r in rings if not clockwise(r)):
        inside = [s for s in shells if Polygon(s[0]).contains(Polygon(hole).representative_point())]
        (inside[0] if inside else shells[0] if shells else [hole]).append(hole)
    polys = [Polygon(s[0], s[1:]) for s in shells]
    return polys[0] if len(polys) == 1 else MultiPolygon(polys)


def parse_points(text):
    v = [float(t) for t in text.split()]
    return list(zip(v[0::2], v[1::2]))


def check(cases_path, results_path):
    cases = {}
    with open(cases_path) as f:
        current = None
        for line in f:
            w = line.split(None, 1)
            if w[0] == "case":
                current = int(w[1])
                cases[current] = {"parcels": []}
            elif w[0] == "parcel":
                cases[current]["parcels"].append([parse_points(r) for r in w[1].split("|")])
            elif w[0] == "ref":
                t = w[1].split()
                cases[current]["ref"] = (int(t[0]), float(t[1]), t[2] == "1", float(t[3]))
    faults, notes = [], []
    seen = 0

    def finish(case, ok, rings):
        if case is None:
            return
        hits, area, near, perimeter = cases[case]["ref"]
        slack = SNAP * perimeter if near else 0.0
        if not ok:
            if hits and area > slack + 1e-6:
                # Refusing is safe; where the line passes within a few snap
                # distances of a parcel it is noted, not failed.
                (notes if near else faults).append("case %d: no area appended, reference %r" % (case, area))
            return
        g = area_geometry(rings)
        if not g.is_valid:
            faults.append("case %d: appended area not valid (%s): %s" % (case, explain_validity(g), g.wkt[:200]))
            return
        # Where the line passes within a few snap distances of a parcel, the
        # snapping may close a face the exact noding leaves open or the other
        # way round: there a differing area is noted, while a valid result
        # that keeps off the parcels is still required. The overlay may move
        # each boundary by up to the snap distance, so that band is allowed.
        slack = SNAP * max(perimeter, g.length)
        if not hits:
            (notes if near else faults).append("case %d: area %r appended where the reference has none" % (case, g.area))
        elif abs(g.area - area) > 1e-6 * area + slack + 1e-9:
            (notes if near else faults).append("case %d: area %r, reference %r" % (case, g.area, area))
        covered = unary_union([polygon(r) for r in cases[case]["parcels"]])
        over = g.intersection(covered).area
        if over > 1e-6 * g.area + slack + 1e-9:
            faults.append("case %d: the appended area overlaps the parcels by %r" % (case, over))

    with open(results_path) as f:
        case, ok, rings = None, False, []
        for line in f:
            w = line.split(None, 1)
            if not w:
                continue
            if w[0] == "case":
                finish(case, ok, rings)
                seen += 1
                t = w[1].split()
                case, ok, rings = int(t[0]), t[1] == "ok", []
            elif w[0] == "ring":
                rings.append(parse_points(w[1]))
        finish(case, ok, rings)
    if seen != len(cases):
        faults.append("%d results for %d cases" % (seen, len(cases)))
    for fault in faults[:50]:
        print(fault)
    if len(faults) > 50:
        print("... and %d more" % (len(faults) - 50))
    for note in notes[:20]:
        print("note:", note)
    print("%d cases, %d answered otherwise near a snap, %d faults" % (len(cases), len(notes), len(faults)))
    return 1 if faults else 0


def main():
    if len(sys.argv) in (4, 5) and sys.argv[1] == "cases":
        write_cases(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]) if len(sys.argv) == 5 else 0)
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Random parcel layers for the overlay's property test, and the check of
what the overlay made of them, both against an independent library
(shapely).

  parcel_overlay.py cases COUNT OUT [FIRST]
                                          writes COUNT cases from number FIRST
                                          (0 by default; case N is always the
                                          same) with reference areas
  parcel_overlay.py check CASES RESULTS  checks the overlay's answers; prints
                                          every fault, exits 1 on any
  parcel_overlay.py areas LAYERS          prints the areas of the first layer,
                                          the intersection, the difference and
                                          the union of two layers ("a" and "b"
                                          lines as below)

Each case is two layers of parcels on a jittered grid: the second layer's
corners lie 5-15 mm from the first's (the overlay snaps within 10 mm), or
exactly on them, or on the first's edges (collinear overlaps), or the whole
layer is shifted and turned; thin slivers, holes that touch their shell and
1e-9 jitter are mixed in.

Case format, one item a line:
  case N ORIGIN_X ORIGIN_Y
  a X Y X Y ... | X Y ...      one parcel of the first layer, rings apart by |
  b ...                        one of the second
  ref AREA_A AREA_B INTER DIFF UNION NEAR PERIMETER VALID
NEAR is 1 when a vertex of one layer lies near (but not on) the other's
boundary, so that the snapping moves it; PERIMETER is the two layers' total
boundary length; VALID is 0 when rounding made a parcel cross itself (a hole
touching its shell), which the overlay must refuse.

Result format (written by the test), per case:
  case N
  areas A_ALONE A_NODED B_NODED INTER DIFF UNION
  face MODE X Y X Y ... | ...   one kept face (MODE inter, diff or union)
  failed MODE                   the overlay refused the case
"""
import math
import random
import sys

from shapely.geometry import LineString, MultiPolygon, Point, Polygon
from shapely.ops import unary_union
from shapely.validation import explain_validity

SNAP = 0.01


def ring_cw(pts):
    area = 0.0
    for i in range(len(pts)):
        x0, y0 = pts[i - 1]
        x1, y1 = pts[i]
        area += (x1 - x0) * (y1 + y0)
    return pts if area > 0 else pts[::-1]


def make_case(index):
    rng = random.Random(1000003 * index + 17)
    kind = index % 6
    ox, oy = (600000.0, 5200000.0) if rng.random() < 0.5 else (0.0, 0.0)
    # One case in fifty is a hundred parcels a layer.
    nx, ny = (rng.randint(2, 4), rng.randint(2, 4)) if index % 50 != 49 else (10, 10)
    cw, ch = rng.uniform(8, 25), rng.uniform(8, 25)
    nodes = {}
    for i in range(nx + 1):
        for j in range(ny + 1):
            jx = rng.uniform(-2, 2) if 0 < i < nx else 0
            jy = rng.uniform(-2, 2) if 0 < j < ny else 0
            nodes[i, j] = (i * cw + jx, j * ch + jy)
    # Some edges carry a middle vertex, shared by both parcels along them.
    mids = {}
    for i in range(nx + 1):
        for j in range(ny + 1):
            for di, dj in ((1, 0), (0, 1)):
                if (i + di, j + dj) in nodes and rng.random() < 0.3:
                    a, b = nodes[i, j], nodes[i + di, j + dj]
                    t = rng.uniform(0.3, 0.7)
                    mids[(i, j), (i + di, j + dj)] = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))

    def cell_ring(i, j, where):
        corners = [(i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j)]
        pts = []
        for k in range(4):
            p, q = corners[k], corners[(k + 1) % 4]
            pts.append(where[p])
            m = mids.get((p, q)) or mids.get((q, p))
            if m is not None:
                pts.append(where.get(("m", p, q)) or where.get(("m", q, p)) or m)
        return pts

    def moved(how):
        """The grid's corners as the second layer has them."""
        where = {}
        turn = rng.uniform(-0.2, 0.2) if how == "turn" else 0.0
        sx = rng.uniform(0.2, 0.8) * cw if how in ("shift", "turn") else 0.0
        sy = rng.uniform(0.2, 0.8) * ch if how == "turn" else 0.0
        for key, (x, y) in list(nodes.items()) + [(("m",) + k, v) for k, v in mids.items()]:
            x, y = x + sx, y + sy
            if turn:
                x, y = x * math.cos(turn) - y * math.sin(turn), x * math.sin(turn) + y * math.cos(turn)
            r = rng.random()
            if how == "near" and r < 0.6:
                d, a = rng.uniform(0.005, 0.015), rng.uniform(0, 2 * math.pi)
                x, y = x + d * math.cos(a), y + d * math.sin(a)
            elif r < 0.15:
                x, y = x + rng.uniform(-1e-9, 1e-9), y + rng.uniform(-1e-9, 1e-9)
            where[key] = (x, y)
        return where

    layer_a, layer_b = [], []
    for i in range(nx):
        for j in range(ny):
            if rng.random() < 0.85:
                layer_a.append([cell_ring(i, j, nodes)])
    how = ["near", "near", "shift", "turn", "near", "exact"][kind]
    where = moved(how)
    for i in range(nx):
        for j in range(ny):
            if rng.random() < 0.75:
                layer_b.append([cell_ring(i, j, where)])
    if kind == 4 and layer_a:
        # A hole touching its shell at a point of the shell's first edge.
        rings = layer_a[0]
        shell = rings[0]
        a, b = shell[0], shell[1]
        t = rng.uniform(0.3, 0.7)
        touch = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
        inner = Polygon(shell).representative_point()
        cx, cy = inner.x, inner.y
        hole = [touch, (cx + 0.5, cy + 0.3), (cx - 0.3, cy - 0.4)]
        if Polygon(shell, [hole]).is_valid:
            rings.append(hole)
    if kind in (2, 5) and layer_a:
        # A sliver along a first-layer edge, 2-200 mm wide.
        a, b = nodes[0, 0], nodes[0, 1]
        w = rng.choice([0.002, 0.008, 0.012, 0.05, 0.2])
        layer_b.append([[a, b, (b[0] + w, b[1]), (a[0] + w, a[1])]])
    rings_out = []
    for layer in (layer_a, layer_b):
        out = []
        for rings in layer:
            out.append([ring_cw([(x + ox, y + oy) for x, y in r]) if k == 0 else
                        ring_cw([(x + ox, y + oy) for x, y in r])[::-1] for k, r in enumerate(rings)])
        rings_out.append(out)
    return ox, oy, rings_out[0], rings_out[1]


def polygon(rings):
    return Polygon(rings[0], rings[1:])


HAIRLINE = 1e-6


def hairline(p):
    """Whether a polygon is invalid only by a crossing thinner than HAIRLINE:
    made valid, it keeps its area to that width along its boundary."""
    fixed = p.buffer(0)
    return fixed.is_valid and abs(fixed.area - p.area) <= HAIRLINE * p.length


def clockwise(ring):
    return sum((b[0] - a[0]) * (b[1] + a[1]) for a, b in zip(ring, ring[1:] + ring[:1])) > 0


def face_geometry(rings):
    """A face's rings as polygons: clockwise rings are shells, the others
    holes of the shell around them."""
    shells = [[r] for r in rings if clockwise(r)]
    for hole in (r for r in rings if not clockwise(r)):
        inside = [s for s in shells if Polygon(s[0]).contains(Polygon(hole).representative_point())]
        (inside[0] if inside else shells[0] if shells else [hole]).append(hole)
    polys = [polygon(s) for s in shells]
    return polys[0] if len(polys) == 1 else MultiPolygon(polys)


def snapped(parcels):
    """Whether a vertex lies near (but not on) the boundary of another parcel
    of either layer or another vertex of any parcel, so that the snapping
    moves something."""
    reach = 3 * SNAP
    # Two vertices that lie on each other's edges yet apart still merge.
    cells = {}
    for rings in parcels:
        for ring in rings:
            for p in ring:
                cx, cy = int(math.floor(p[0] / reach)), int(math.floor(p[1] / reach))
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        for q in cells.get((cx + dx, cy + dy), ()):
                            if 1e-6 < math.dist(p, q) < reach:
                                return True
                cells.setdefault((cx, cy), []).append(p)
    lines = []
    for k, rings in enumerate(parcels):
        for r in rings:
            line = LineString(r + r[:1])
            lines.append((k, line, line.bounds))
    for k, rings in enumerate(parcels):
        for ring in rings:
            for x, y in ring:
                for j, line, (x0, y0, x1, y1) in lines:
                    if j == k or x < x0 - reach or x > x1 + reach or y < y0 - reach or y > y1 + reach:
                        continue
                    if 1e-6 < line.distance(Point(x, y)) < reach:
                        return True
    return False


def fmt_rings(rings):
    return " | ".join(" ".join("%r %r" % p for p in r) for r in rings)


def write_cases(count, path, first=0):
    with open(path, "w") as out:
        for index in range(first, first + count):
            ox, oy, la, lb = make_case(index)
            ua = unary_union([polygon(r) for r in la])
            ub = unary_union([polygon(r) for r in lb])
            near = snapped(la + lb)
            valid = all(polygon(r).is_valid for r in la + lb)
            # Rounding the shifted coordinates can push a hole's touching
            # vertex a hair across its shell: an overlay working to a
            # tolerance sees the touch that was drawn, so it may refuse or
            # take such an input.
            tolerated = not valid and all(polygon(r).is_valid or hairline(polygon(r)) for r in la + lb)
            out.write("case %d %r %r\n" % (index, ox, oy))
            for rings in la:
                out.write("a " + fmt_rings(rings) + "\n")
            for rings in lb:
                out.write("b " + fmt_rings(rings) + "\n")
            out.write("ref %r %r %r %r %r %d %r %d %d\n" % (ua.area, ub.area, ua.intersection(ub).area,
                                                       ua.difference(ub).area, ua.union(ub).area, int(near),
                                                       ua.length + ub.length, int(valid), int(tolerated)))


def parse_rings(text):
    rings = []
    for part in text.split("|"):
        v = [float(t) for t in part.split()]
        rings.append(list(zip(v[0::2], v[1::2])))
    return rings


def check(cases_path, results_path):
    refs = {}
    with open(cases_path) as f:
        current = None
        for line in f:
            w = line.split()
            if w[0] == "case":
                current = int(w[1])
            elif w[0] == "ref":
                refs[current] = [float(t) for t in w[1:6]] + [w[6] == "1", float(w[7]), w[8] == "1",
                                                               w[9] == "1"]
    faults = []
    seen = 0

    def close(a, b, rel, absolute=1e-9):
        return abs(a - b) <= rel * max(abs(a), abs(b)) + absolute

    def finish(case, areas, faces, failed):
        if case is None:
            return
        ref = refs[case]
        ra, rb, ri, rd, ru, near, perimeter, valid, tolerated = ref
        if not valid:
            if not failed and not tolerated:
                faults.append("case %d: an input that crosses itself was not refused" % case)
            return
        if failed:
            faults.append("case %d: the overlay refused %s" % (case, ", ".join(failed)))
            return
        a_alone, a_noded, b_noded, inter, diff, union = areas
        if not close(inter + diff, a_noded, 1e-9):
            faults.append("case %d: inter + diff = %r, first layer %r" % (case, inter + diff, a_noded))
        if not close(union, a_noded + b_noded - inter, 1e-9):
            faults.append("case %d: union %r, A + B - inter %r" % (case, union, a_noded + b_noded - inter))
        # Where the snapping moves vertices, each boundary may shift by up to
        # the snap distance (the second layer's vertices near the first's
        # edges join them); elsewhere the areas agree to rounding.
        slack = SNAP * perimeter if near else 2e-9 * perimeter
        if abs(a_noded - a_alone) > 1e-9 * a_alone + slack:
            faults.append("case %d: the first layer's area %r alone, %r with the second" % (case, a_alone, a_noded))
        for name, ours, theirs in (("first layer", a_alone, ra), ("inter", inter, ri), ("diff", diff, rd),
                                   ("union", union, ru)):
            if abs(ours - theirs) > 1e-6 * abs(theirs) + slack + 1e-9:
                faults.append("case %d: %s %r, reference %r" % (case, name, ours, theirs))
        for mode, polys in faces.items():
            total = 0.0
            for rings in polys:
                p = face_geometry(rings)
                if not p.is_valid:
                    faults.append("case %d: %s face not valid (%s): %s" % (case, mode, explain_validity(p), p.wkt[:200]))
                total += p.area
            if polys and not close(unary_union([face_geometry(r) for r in polys]).area, total, 1e-9):
                faults.append("case %d: %s faces overlap" % (case, mode))

    with open(results_path) as f:
        case, areas, faces, failed = None, None, {}, []
        for line in f:
            w = line.split(None, 2)
            if not w:
                continue
            if w[0] == "case":
                finish(case, areas, faces, failed)
                seen += 1
                case, areas, faces, failed = int(w[1]), None, {}, []
            elif w[0] == "areas":
                areas = [float(t) for t in line.split()[1:]]
            elif w[0] == "face":
                faces.setdefault(w[1], []).append(parse_rings(w[2]))
            elif w[0] == "failed":
                failed.append(w[1])
        finish(case, areas, faces, failed)
    if seen != len(refs):
        faults.append("%d results for %d cases" % (seen, len(refs)))
    for fault in faults[:50]:
        print(fault)
    if len(faults) > 50:
        print("... and %d more" % (len(faults) - 50))
    return 1 if faults else 0


def layer_areas(path):
    layers = {"a": [], "b": []}
    with open(path) as f:
        for line in f:
            w = line.split(None, 1)
            layers[w[0]].append(polygon(parse_rings(w[1])))
    ua = unary_union(layers["a"])
    ub = unary_union(layers["b"]) if layers["b"] else Polygon()
    print("%r %r %r %r" % (ua.area, ua.intersection(ub).area, ua.difference(ub).area, ua.union(ub).area))
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "areas":
        return layer_areas(sys.argv[2])
    if len(sys.argv) in (4, 5) and sys.argv[1] == "cases":
        write_cases(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]) if len(sys.argv) == 5 else 0)
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())

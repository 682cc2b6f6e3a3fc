#!/usr/bin/env python3
"""Fits the polynomial tables of the types PO2 .. PO5 (codes 601-604) and
writes them to Source/coords/PolynomialTables.cpp, with the reference points
of tests/data/coords/polynomial-reference.txt.

Each type approximates the rigorous built-in system of the same code (the
Grid's SetBuiltIn table: ellipsoid, shift to WGS84, projection), evaluated
here by cs2cs (package proj-bin) on a raster over the system's area:
- the forward table (WGS84 degrees to grid metres) is the least-squares fit
  around its fixed origin to the rigorous system;
- the inverse table (grid metres to WGS84 degrees) is fitted around its
  fixed origin to undo the forward table, so that a round trip returns close
  to its start.
All terms are fitted: the first terms once published for these systems lie
metres from their rigorous built-in systems.

Run from the repository root:  scripts/coords/fit-polynomials.py
"""
import math
import os
import subprocess
import sys

# code, name, cs2cs target of the built-in system, degree, area (lon range,
# lat range), forward origin, inverse origin.
SYSTEMS = [
    (601, "Romanian stereographic", "+proj=sterea +lat_0=46 +lon_0=25 +k=0.99975 +x_0=500000 +y_0=500000 "
     "+a=6378245 +rf=298.3 +towgs84=28,-121,-77", 5, (20.2, 29.8), (43.6, 48.3),
     (24.9792612776, 45.8307599152), (498876.708106, 483484.379651)),
    (602, "UK National Grid", "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.999601272 +x_0=400000 +y_0=-100000 "
     "+a=6377563.396 +rf=299.3249 +towgs84=375,-111,431", 5, (-8.2, 2.0), (49.9, 59.8),
     (-3.1065505742, 54.8185825575), (332372.674905, 549864.665)),
    (603, "Republic Ireland grid", "+proj=tmerc +lat_0=53.5 +lon_0=-8 +k=1.000035 +x_0=200000 +y_0=250000 "
     "+a=6377563.396 +rf=299.3249 +towgs84=482.53,-130.596,564.557,-1.042,-0.214,-0.631,8.15", 5,
     (-10.6, -5.9), (51.3, 55.4), (-8.21276595745, 53.1489361702), (185404.893936, 211608.603851)),
    (604, "North Ireland grid", "+proj=tmerc +lat_0=53.5 +lon_0=-8 +k=1.000035 +x_0=200000 +y_0=250000 "
     "+a=6377563.396 +rf=299.3249 +towgs84=482.53,-130.596,564.557,-1.042,-0.214,-0.631,8.15", 2,
     (-8.2, -5.4), (54.0, 55.35), (-6.6, 54.6), (290549.3683, 373568.484)),
]

SAMPLES = 31  # per side of the fitting raster


def run_cs2cs(target, pts):
    text = "".join("%.9f %.9f\n" % p for p in pts)
    args = ["cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to"] + target.split()
    out = subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout
    rows = [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines()]
    if len(rows) != len(pts):
        sys.exit("cs2cs answered %d lines for %d points" % (len(rows), len(pts)))
    return rows


def terms(degree):
    """(i, j) in table order: by the power i of x, then the power j of y."""
    return [(i, j) for i in range(degree + 1) for j in range(degree + 1 - i)]


def least_squares(rows, rhs):
    """Householder QR solution of min |A c - b| for A given as rows."""
    m, n = len(rows), len(rows[0])
    a = [list(r) for r in rows]
    b = list(rhs)
    for k in range(n):
        norm = math.sqrt(sum(a[i][k] ** 2 for i in range(k, m)))
        if norm == 0:
            continue
        alpha = -norm if a[k][k] > 0 else norm
        v = [0.0] * m
        v[k] = a[k][k] - alpha
        for i in range(k + 1, m):
            v[i] = a[i][k]
        vv = sum(v[i] ** 2 for i in range(k, m))
        if vv == 0:
            continue
        for j in range(k, n):
            s = sum(v[i] * a[i][j] for i in range(k, m)) * 2 / vv
            for i in range(k, m):
                a[i][j] -= s * v[i]
        s = sum(v[i] * b[i] for i in range(k, m)) * 2 / vv
        for i in range(k, m):
            b[i] -= s * v[i]
    c = [0.0] * n
    for k in range(n - 1, -1, -1):
        c[k] = (b[k] - sum(a[k][j] * c[j] for j in range(k + 1, n))) / a[k][k]
    return c


def fit(points, values, origin, degree, fixed):
    """Coefficients (table order) of the polynomial in (x - x0, y - y0) that
    fits values at points; fixed maps (i, j) to a coefficient kept as it is.
    The free terms are fitted in scaled variables for conditioning."""
    ts = terms(degree)
    free = [t for t in ts if t not in fixed]
    dxs = [p[0] - origin[0] for p in points]
    dys = [p[1] - origin[1] for p in points]
    sx = max(abs(v) for v in dxs) or 1
    sy = max(abs(v) for v in dys) or 1
    rows = [[(dx / sx) ** i * (dy / sy) ** j for i, j in free] for dx, dy in zip(dxs, dys)]
    rhs = [v - sum(c * dx ** i * dy ** j for (i, j), c in fixed.items()) for v, dx, dy in zip(values, dxs, dys)]
    solved = least_squares(rows, rhs)
    coef = dict(fixed)
    for (i, j), c in zip(free, solved):
        coef[(i, j)] = c / (sx ** i * sy ** j)
    return [coef[t] for t in ts]


def evaluate(cx, cy, origin, degree, p):
    dx = p[0] - origin[0]
    dy = p[1] - origin[1]
    x = y = 0.0
    for (i, j), a, b in zip(terms(degree), cx, cy):
        f = dx ** i * dy ** j
        x += a * f
        y += b * f
    return x, y


def raster(lon_range, lat_range, n):
    return [(lon_range[0] + (lon_range[1] - lon_range[0]) * i / (n - 1),
             lat_range[0] + (lat_range[1] - lat_range[0]) * j / (n - 1)) for i in range(n) for j in range(n)]


def metres(dlon, dlat, lat):
    return math.hypot(dlon * 111320 * math.cos(math.radians(lat)), dlat * 110570)


def main():
    version = subprocess.run(["cs2cs"], capture_output=True, text=True).stderr.splitlines()[0].strip()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    tables = []
    reference = []
    for code, name, target, degree, lon_range, lat_range, fwd_origin, inv_origin in SYSTEMS:
        pts = raster(lon_range, lat_range, SAMPLES)
        grid = run_cs2cs(target, pts)
        fx = fit(pts, [g[0] for g in grid], fwd_origin, degree, {})
        fy = fit(pts, [g[1] for g in grid], fwd_origin, degree, {})
        poly = [evaluate(fx, fy, fwd_origin, degree, p) for p in pts]
        ix = fit(poly, [p[0] for p in pts], inv_origin, degree, {})
        iy = fit(poly, [p[1] for p in pts], inv_origin, degree, {})

        worst = max(math.hypot(a[0] - g[0], a[1] - g[1]) for a, g in zip(poly, grid))
        trip = 0.0
        for p, q in zip(pts, poly):
            back = evaluate(ix, iy, inv_origin, degree, q)
            trip = max(trip, metres(back[0] - p[0], back[1] - p[1], p[1]))
        print("%d %s: within %.3f m of the rigorous system; round trip within %.4f m" % (code, name, worst, trip))
        tables.append((code, name, degree, fwd_origin, inv_origin, fx, fy, ix, iy, worst, trip))

        check = raster(lon_range, lat_range, 5)
        for p, g in zip(check, run_cs2cs(target, check)):
            reference.append((code, p, g))

    write_source(root, version, tables)
    path = os.path.join(root, "tests", "data", "coords", "polynomial-reference.txt")
    with open(path, "w") as f:
        f.write("# The rigorous built-in systems of the polynomial types by cs2cs (%s),\n" % version)
        f.write("# written by scripts/coords/fit-polynomials.py.\n")
        f.write("# <type> <lon> <lat> <easting> <northing>   (WGS84 degrees, metres)\n")
        for code, p, g in reference:
            f.write("%d %.6f %.6f %.6f %.6f\n" % (code, p[0], p[1], g[0], g[1]))


def write_source(root, version, tables):
    path = os.path.join(root, "Source", "coords", "PolynomialTables.cpp")
    with open(path, "w") as f:
        f.write("// Generated by scripts/coords/fit-polynomials.py from the rigorous built-in\n"
                "// systems as cs2cs (%s) evaluates them; do not edit.\n" % version)
        f.write("#include \"coords/PolynomialTables.h\"\n\nnamespace {\n")
        for code, name, degree, fo, io, fx, fy, ix, iy, worst, trip in tables:
            f.write("\n// %d, %s: within %.3f m of the rigorous system on its raster; forward\n"
                    "// then inverse returns within %.4f m.\n" % (code, name, worst, trip))
            for label, cx, cy in (("Forward", fx, fy), ("Inverse", ix, iy)):
                f.write("const double Poly%d%s[] = {\n" % (code, label))
                for (i, j), a, b in zip(terms(degree), cx, cy):
                    f.write("    %s, %s, // %d %d\n" % (repr(a), repr(b), i, j))
                f.write("};\n")
        f.write("\n} // namespace\n\n")
        for code, name, degree, fo, io, fx, fy, ix, iy, worst, trip in tables:
            f.write("const PolyTable Poly%dForwardTable = {%r, %r, Poly%dForward};\n" % (code, fo[0], fo[1], code))
            f.write("const PolyTable Poly%dInverseTable = {%r, %r, Poly%dInverse};\n" % (code, io[0], io[1], code))


if __name__ == "__main__":
    main()

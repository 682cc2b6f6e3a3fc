#!/usr/bin/env python3
"""Writes tests/data/coords/transform-reference.txt: WGS84 positions with
their grid coordinates and heights in real national systems, as PROJ's cs2cs
(package proj-bin) gives them with +towgs84 (position-vector rotations) and
--3d; and tests/data/coords/shiftgrid-reference.txt: WGS84 positions in the
German Gauss-Kruger zone 3 through the NTv2 grid BETA2007.gsb of proj-data
(+nadgrids), which the tests copy as the grid of a datum-shift system. The
C++ tests convert the same points between our systems; nothing here runs at
test time.

Run from the repository root:  scripts/coords/make-transform-tables.py
"""
import math
import os
import subprocess
import sys

# name, our system (type, a, 1/f, dx, dy, dz, rx, ry, rz, ds, lon0, lat0, lat1,
# lat2, k0, FE, FN), the cs2cs target, longitude range, latitude range. The
# ranges keep within 3 degrees of a transverse Mercator's central meridian,
# where its series meet cs2cs within a millimetre.
CASES = [
    ("eov-hd72", (502, 6378160, 298.247167427, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191,
                  19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000),
     "+proj=somerc +lat_0=47.14439372222222 +lon_0=19.04857177777778 +k_0=0.99993 +x_0=650000 +y_0=200000 "
     "+ellps=GRS67 +towgs84=52.684,-71.194,-13.975,-0.312,-0.1063,-0.3729,1.0191", (16.2, 22.8), (45.8, 48.5)),
    ("utm34n", (301, 6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 0.9996, 500000, 0),
     "+proj=utm +zone=34 +datum=WGS84", (18.1, 23.9), (40.5, 60)),
    ("osgb36", (301, 6377563.396, 299.3249646, 446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489, -2, 49, 0, 0,
                0.9996012717, 400000, -100000),
     "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy "
     "+towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489", (-5, 1), (50, 58.5)),
    ("sjtsk-krovak", (401, 6377397.155, 299.1528128, 572.213, 85.334, 461.94, 4.9732, 1.529, 5.2484, 3.5378,
                      24.83333333333333, 49.5, 30.28813975277778, 78.5, 0.9999, 0, 0),
     "+proj=krovak +lat_0=49.5 +lon_0=24.83333333333333 +alpha=30.28813975277778 +k=0.9999 +x_0=0 +y_0=0 "
     "+ellps=bessel +towgs84=572.213,85.334,461.94,4.9732,1.529,5.2484,3.5378", (12.2, 22.5), (47.8, 51)),
    ("mgi-gk-m34", (301, 6377397.155, 299.1528128, 577.326, 90.129, 463.919, 5.137, 1.474, 5.297, 2.4232,
                    16.33333333333333, 0, 0, 0, 1, 750000, -5000000),
     "+proj=tmerc +lat_0=0 +lon_0=16.33333333333333 +k=1 +x_0=750000 +y_0=-5000000 +ellps=bessel "
     "+towgs84=577.326,90.129,463.919,5.137,1.474,5.297,2.4232", (14.9, 17.2), (46.4, 49)),
    ("stereo70", (200, 6378245, 298.3, 28, -121, -77, 0, 0, 0, 0, 25, 46, 0, 0, 0.99975, 500000, 500000),
     "+proj=sterea +lat_0=46 +lon_0=25 +k=0.99975 +x_0=500000 +y_0=500000 +ellps=krass +towgs84=28,-121,-77",
     (20.5, 29.5), (43.7, 48.2)),
    ("irish-grid", (301, 6377340.189, 299.3249646, 482.5, -130.6, 564.6, -1.042, -0.214, -0.631, 8.15, -8, 53.5, 0,
                    0, 1.000035, 200000, 250000),
     "+proj=tmerc +lat_0=53.5 +lon_0=-8 +k=1.000035 +x_0=200000 +y_0=250000 +ellps=mod_airy "
     "+towgs84=482.5,-130.6,564.6,-1.042,-0.214,-0.631,8.15", (-10.4, -5.6), (51.5, 55.3)),
    ("ch1903-lv03", (510, 6377397.155, 299.1528128, 674.374, 15.056, 405.346, 0, 0, 0, 0, 7.439583333333333,
                     46.95240555555556, 0, 0, 1, 600000, 200000),
     "+proj=somerc +lat_0=46.95240555555556 +lon_0=7.439583333333333 +k_0=1 +x_0=600000 +y_0=200000 "
     "+ellps=bessel +towgs84=674.374,15.056,405.346", (6, 10.4), (45.9, 47.7)),
]


def tolerance(params):
    """Going from WGS84 into a system takes the first-order inverse of the
    Helmert step. It scales the translation along with the rest and drops
    the squares of the rotations; this bounds what that costs, in metres."""
    t = math.sqrt(sum(v * v for v in params[3:6]))
    rot = max(abs(v) for v in params[6:9]) * 4.84813681109536e-6
    ds = abs(params[9]) * 1e-6
    return round(0.002 + 1.2 * (ds * t + 3 * rot * rot * 6.4e6 + ds * ds * 6.4e6), 4)


def points(lon_range, lat_range, n=4):
    out = []
    for i in range(n):
        for j in range(n):
            lon = lon_range[0] + (lon_range[1] - lon_range[0]) * i / (n - 1)
            lat = lat_range[0] + (lat_range[1] - lat_range[0]) * j / (n - 1)
            h = (0, 150, 1200, -40)[(i + j) % 4]
            out.append((round(lon, 6), round(lat, 6), h))
    return out


def run_cs2cs(target, pts):
    text = "".join("%.6f %.6f %.3f\n" % p for p in pts)
    args = ["cs2cs", "--3d", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to"] + target.split()
    out = subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout
    rows = [tuple(float(v) for v in line.split()[:3]) for line in out.splitlines()]
    if len(rows) != len(pts):
        sys.exit("cs2cs answered %d lines for %d points" % (len(rows), len(pts)))
    return rows


SHIFT_GRID_TARGET = "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel +nadgrids=BETA2007.gsb"


def write_shift_grid_reference(root, version):
    pts = points((8, 10), (48, 53.5), 5)
    rows = run_cs2cs(SHIFT_GRID_TARGET, pts)
    path = os.path.join(root, "tests", "data", "coords", "shiftgrid-reference.txt")
    with open(path, "w") as f:
        f.write("# WGS84 to DHDN / Gauss-Kruger zone 3 through BETA2007.gsb by cs2cs --3d (%s),\n" % version.strip())
        f.write("# written by scripts/coords/make-transform-tables.py: cs2cs +proj=longlat +datum=WGS84 +to %s\n"
                % SHIFT_GRID_TARGET)
        f.write("# <lon> <lat> <h> <easting> <northing> <height>   (degrees, metres)\n")
        for p, r in zip(pts, rows):
            f.write("%.6f %.6f %.3f %.6f %.6f %.6f\n" % (p + r))


def main():
    version = subprocess.run(["cs2cs"], capture_output=True, text=True).stderr.splitlines()[0]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "tests", "data", "coords", "transform-reference.txt")
    with open(path, "w") as f:
        f.write("# WGS84 to national grids by cs2cs --3d (%s), written by scripts/coords/make-transform-tables.py.\n"
                % version.strip())
        f.write("# case <name> <tolerance m> <type> <a> <1/f> <dx> <dy> <dz> <rx> <ry> <rz> <ds ppm> "
                "<lon0> <lat0> <lat1> <lat2> <k0> <FE> <FN>\n")
        f.write("# <lon> <lat> <h> <easting> <northing> <height>   (degrees, metres)\n")
        for name, params, target, lon_range, lat_range in CASES:
            pts = points(lon_range, lat_range)
            rows = run_cs2cs(target, pts)
            f.write("case %s %r %s\n" % (name, tolerance(params),
                                         " ".join(repr(float(v)) if i else str(v) for i, v in enumerate(params))))
            f.write("# cs2cs +proj=longlat +datum=WGS84 +to %s\n" % target)
            for p, r in zip(pts, rows):
                f.write("%.6f %.6f %.3f %.6f %.6f %.6f\n" % (p + r))
    write_shift_grid_reference(root, version)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes tests/data/coords/projection-reference.txt: for real coordinate
systems and points of their areas, the grid coordinates that PROJ's cs2cs
(package proj-bin) gives. The C++ tests compare our formulas with these
numbers; nothing here runs at test time.

Run from the repository root:  scripts/coords/make-projection-tables.py
"""
import os
import subprocess
import sys

# name, our parameters (type, a, 1/f, lon0, lat0, lat1, lat2, k0, FE, FN),
# source and target of cs2cs, whether cs2cs wants latitude first,
# longitude range, latitude range (degrees; a 5 x 5 raster of points).
CASES = [
    ("utm33n", (301, 6378137, 298.257223563, 15, 0, 0, 0, 0.9996, 500000, 0),
     "+proj=longlat +ellps=WGS84", "+proj=utm +zone=33 +ellps=WGS84", False, (12.5, 17.5), (0.5, 70)),
    ("utm33s", (301, 6378137, 298.257223563, 15, 0, 0, 0, 0.9996, 500000, 10000000),
     "+proj=longlat +ellps=WGS84", "+proj=utm +zone=33 +south +ellps=WGS84", False, (12.5, 17.5), (-60, -0.5)),
    ("osgb", (301, 6377563.396, 299.3249646, -2, 49, 0, 0, 0.9996012717, 400000, -100000),
     "+proj=longlat +ellps=airy",
     "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy", False,
     (-5, 1), (50, 58.5)),
    ("gk3", (301, 6377397.155, 299.1528128, 9, 0, 0, 0, 1, 3500000, 0),
     "+proj=longlat +ellps=bessel",
     "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel", False, (7.5, 10.5), (47.5, 55)),
    ("merc", (300, 6378137, 298.257223563, 110, 0, 0, 0, 0.997, 3900000, 900000),
     "+proj=longlat +ellps=WGS84",
     "+proj=merc +lon_0=110 +k=0.997 +x_0=3900000 +y_0=900000 +ellps=WGS84", False, (95, 140), (-75, 80)),
    ("webmerc", (304, 6378137, 298.257223563, 0, 0, 0, 0, 1, 0, 0),
     "+proj=longlat +ellps=WGS84", "+proj=webmerc +ellps=WGS84", False, (-179, 179), (-84, 84)),
    ("lcc1-jamaica", (400, 6378206.4, 294.9786982, -77, 18, 18, 0, 1, 250000, 150000),
     "+proj=longlat +ellps=clrk66",
     "+proj=lcc +lat_1=18 +lat_0=18 +lon_0=-77 +k_0=1 +x_0=250000 +y_0=150000 +ellps=clrk66", False,
     (-78.5, -76), (17.5, 18.6)),
    ("lcc1-france2", (400, 6378249.2, 293.4660212936269, 2.337229166666667, 46.8, 46.8, 0, 0.99987742, 600000,
                      2200000),
     "+proj=longlat +a=6378249.2 +rf=293.4660212936269",
     "+proj=lcc +lat_1=46.8 +lat_0=46.8 +lon_0=2.337229166666667 +k_0=0.99987742 +x_0=600000 +y_0=2200000 "
     "+a=6378249.2 +rf=293.4660212936269", False, (-4, 8), (42.5, 51)),
    ("lcc2-lambert93", (400, 6378137, 298.257222101, 3, 46.5, 49, 44, 1, 700000, 6600000),
     "+proj=longlat +ellps=GRS80",
     "+proj=lcc +lat_0=46.5 +lon_0=3 +lat_1=49 +lat_2=44 +x_0=700000 +y_0=6600000 +ellps=GRS80", False,
     (-4.5, 9.5), (41.5, 51)),
    ("lcc2-south", (400, 6378137, 298.257222101, 134, 0, -18, -36, 1, 0, 0),
     "+proj=longlat +ellps=GRS80",
     "+proj=lcc +lat_0=0 +lon_0=134 +lat_1=-18 +lat_2=-36 +x_0=0 +y_0=0 +ellps=GRS80", False,
     (113, 153), (-43, -11)),
    ("sinu", (101, 6378137, 298.257223563, 20, 0, 0, 0, 1, 0, 0),
     "+proj=longlat +R=6378137", "+proj=sinu +lon_0=20 +R=6378137", False, (-150, 170), (-80, 80)),
    ("moll", (102, 6378137, 298.257223563, 10, 0, 0, 0, 1, 0, 0),
     "+proj=longlat +R=6378137", "+proj=moll +lon_0=10 +R=6378137", False, (-160, 170), (-70, 70)),
    ("sterea-stereo70", (200, 6378245, 298.3, 25, 46, 0, 0, 0.99975, 500000, 500000),
     "+proj=longlat +ellps=krass",
     "+proj=sterea +lat_0=46 +lon_0=25 +k=0.99975 +x_0=500000 +y_0=500000 +ellps=krass", False,
     (20.5, 29.5), (43.7, 48.2)),
    ("sterea-rd", (200, 6377397.155, 299.1528128, 5.38763888888889, 52.15616055555555, 0, 0, 0.9999079, 155000,
                   463000),
     "+proj=longlat +ellps=bessel",
     "+proj=sterea +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 "
     "+ellps=bessel", False, (3.4, 7.2), (50.8, 53.5)),
    # Variant B: coordinates counted from the projection centre.
    ("omerc-b-alaska", (302, 6378206.4, 294.9786982, -133.66666667, 57, -36.86989765, 0, 0.9999, 818585.567,
                        575219.245),
     "+proj=longlat +ellps=clrk66",
     "+proj=omerc +lat_0=57 +lonc=-133.66666667 +alpha=-36.86989765 +gamma=0 +k=0.9999 +x_0=818585.567 "
     "+y_0=575219.245 +ellps=clrk66", False, (-141, -130), (54.5, 60)),
    ("omerc-b-borneo", (302, 6377298.556, 300.8017, 115, 4, 53.3158204722222, 53.1301023611111, 0.99984,
                        590476.87, 442857.65),
     "+proj=longlat +a=6377298.556 +rf=300.8017",
     "+proj=omerc +lat_0=4 +lonc=115 +alpha=53.3158204722222 +gamma=53.1301023611111 +k=0.99984 +x_0=590476.87 "
     "+y_0=442857.65 +a=6377298.556 +rf=300.8017", False, (109.5, 119.5), (0.8, 7.2)),
    ("omerc-b-swiss", (302, 6377397.155, 299.1528128, 7.439583333333333, 46.95240555555556, 90, 90, 1, 600000,
                       200000),
     "+proj=longlat +ellps=bessel",
     "+proj=omerc +lat_0=46.95240555555556 +lonc=7.439583333333333 +alpha=90 +gamma=90 +k=1 +x_0=600000 "
     "+y_0=200000 +ellps=bessel", False, (6, 10.5), (45.8, 47.8)),
    # Variant A: coordinates counted from the natural origin.
    ("omerc-a-malaya", (303, 6378137, 298.257222101, 102.25, 4, 323.0257964666666, 323.1301023611111, 0.99984,
                        804671, 0),
     "+proj=longlat +ellps=GRS80",
     "+proj=omerc +no_uoff +lat_0=4 +lonc=102.25 +alpha=323.0257964666666 +gamma=323.1301023611111 +k=0.99984 "
     "+x_0=804671 +y_0=0 +ellps=GRS80", False, (99.7, 104.5), (1.3, 6.7)),
    ("omerc-a-alaska", (303, 6378137, 298.257222101, -133.666666666667, 57, 323.130102361111, 323.130102361111,
                        0.9999, 5000000, -5000000),
     "+proj=longlat +ellps=GRS80",
     "+proj=omerc +no_uoff +lat_0=57 +lonc=-133.666666666667 +alpha=323.130102361111 +gamma=323.130102361111 "
     "+k=0.9999 +x_0=5000000 +y_0=-5000000 +ellps=GRS80", False, (-141, -130), (54.5, 60)),
    ("krovak", (401, 6377397.155, 299.1528128, 24.83333333333333, 49.5, 30.28813975277778, 78.5, 0.9999, 0, 0),
     "+proj=longlat +ellps=bessel",
     "+proj=krovak +lat_0=49.5 +lon_0=24.83333333333333 +alpha=30.28813975277778 +k=0.9999 +x_0=0 +y_0=0 "
     "+ellps=bessel", False, (12.2, 22.5), (47.8, 51.0)),
    ("somerc-swiss", (510, 6377397.155, 299.1528128, 7.439583333333333, 46.95240555555556, 0, 0, 1, 600000,
                      200000),
     "+proj=longlat +ellps=bessel",
     "+proj=somerc +lat_0=46.95240555555556 +lon_0=7.439583333333333 +k_0=1 +x_0=600000 +y_0=200000 "
     "+ellps=bessel", False, (6, 10.5), (45.8, 47.8)),
    # EOV takes the latitude of the centre on its Gauss sphere. EPSG gives the
    # centre on the ellipsoid, 47 08 39.8174; under the published (rounded)
    # sphere constants its image is 47.1000000118508 rather than 47.1 flat,
    # which alone would move every northing by 1.3 mm.
    ("eov", (502, 6378160, 298.247167427, 19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000),
     "EPSG:4237", "EPSG:23700", True, (16.1, 22.9), (45.7, 48.6)),
]


def points(lon_range, lat_range, n=5):
    out = []
    for i in range(n):
        for j in range(n):
            lon = lon_range[0] + (lon_range[1] - lon_range[0]) * i / (n - 1)
            lat = lat_range[0] + (lat_range[1] - lat_range[0]) * j / (n - 1)
            out.append((round(lon, 6), round(lat, 6)))
    return out


def run_cs2cs(source, target, latfirst, pts):
    text = "".join(("%.6f %.6f 0\n" % ((lat, lon) if latfirst else (lon, lat))) for lon, lat in pts)
    args = ["cs2cs", "-f", "%.6f"]
    if source.startswith("+"):
        args += source.split() + ["+to"] + target.split()
    else:
        args += [source, target]
    out = subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        fields = line.split()
        rows.append((float(fields[0]), float(fields[1])))
    if len(rows) != len(pts):
        sys.exit("cs2cs answered %d lines for %d points" % (len(rows), len(pts)))
    return rows


def main():
    version = subprocess.run(["cs2cs"], capture_output=True, text=True).stderr.splitlines()[0]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "tests", "data", "coords", "projection-reference.txt")
    with open(path, "w") as f:
        f.write("# Grid coordinates from cs2cs (%s), written by scripts/coords/make-projection-tables.py.\n"
                % version.strip())
        f.write("# case <name> <type> <a> <1/f> <lon0> <lat0> <lat1> <lat2> <k0> <FE> <FN>\n")
        f.write("# <lon> <lat> <easting> <northing>   (degrees, metres)\n")
        for name, params, source, target, latfirst, lon_range, lat_range in CASES:
            pts = points(lon_range, lat_range)
            rows = run_cs2cs(source, target, latfirst, pts)
            f.write("case %s %s\n" % (name, " ".join(repr(float(v)) if i else str(v) for i, v in enumerate(params))))
            f.write("# cs2cs %s +to %s\n" % (source, target))
            for (lon, lat), (east, north) in zip(pts, rows):
                f.write("%.6f %.6f %.6f %.6f\n" % (lon, lat, east, north))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes tests/data/mapview/coordinate-panel.txt: points of two map grids
(Hungarian EOV on HD72, UTM zone 34N on WGS84) with their WGS84 longitude,
latitude and height as PROJ's cs2cs (package proj-bin) gives them, for the
coordinate entry panel's tests, which convert the same points both ways.
Nothing here runs at test time.

Run from the repository root: /usr/bin/python3 scripts/mapview/make-coordinate-panel-table.py
"""
import subprocess

# name, tolerance in metres, our grid (type, a, 1/f, dx, dy, dz, rx, ry, rz,
# ds, lon0, lat0, lat1, lat2, k0, FE, FN), the cs2cs grid, WGS84 points.
CASES = [
    ("eov", 0.0025, (502, 6378160, 298.247167427, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191,
                     19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000),
     "+proj=somerc +lat_0=47.14439372222222 +lon_0=19.04857177777778 +k_0=0.99993 +x_0=650000 +y_0=200000 "
     "+ellps=GRS67 +towgs84=52.684,-71.194,-13.975,-0.312,-0.1063,-0.3729,1.0191",
     [(19.0402, 47.4979, 150.0), (17.6504, 46.2530, 90.5), (21.6254, 47.5316, 120.25), (16.5, 47.7, 0.0)]),
    ("utm34n", 0.002, (301, 6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 0.9996, 500000, 0),
     "+proj=utm +zone=34 +datum=WGS84",
     [(21.0, 47.0, 10.0), (19.5, 46.1, 200.0), (23.2, 48.4, 55.5)]),
]


def cs2cs(target, points):
    text = "".join("%.10f %.10f %.4f\n" % p for p in points)
    out = subprocess.run(["cs2cs", "--3d", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to"] + target.split(),
                         input=text, capture_output=True, text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()[:3]) for line in out.strip().splitlines()]


def main():
    version = subprocess.run(["cs2cs"], capture_output=True, text=True).stderr.splitlines()[0]
    lines = ["# Map grid and WGS84 pairs by cs2cs --3d (%s), written by scripts/mapview/make-coordinate-panel-table.py." % version,
             "# case <name> <tolerance m> <type> <a> <1/f> <dx> <dy> <dz> <rx> <ry> <rz> <ds ppm> <lon0> <lat0> <lat1> <lat2> <k0> <FE> <FN>",
             "# <lon> <lat> <h> <easting> <northing> <height>"]
    for name, tolerance, grid, target, points in CASES:
        lines.append("case %s %g %s" % (name, tolerance, " ".join(repr(float(v)) for v in grid)))
        for p, q in zip(points, cs2cs(target, points)):
            lines.append("%.10f %.10f %.4f %.6f %.6f %.6f" % (p + q))
    with open("tests/data/mapview/coordinate-panel.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


main()

#!/usr/bin/env python3
"""Writes tests/data/coords/catalogue-reference.txt: for the systems of the
shipped catalogue Userdir/Projection/Grid.txt, the grid coordinates that
cs2cs (package proj-bin) gives at the middle of each system's area when it
reads the line's own Proj4 column (with its +towgs84). The test converts the
same points through our Grid built from the line, so it checks that the
catalogue's parameters (units, prime meridians, angle formats, rotation
signs) say what EPSG says.

Lines whose conversion rests on a correction grid or a polynomial are left
out, and so is every fifth North American one but the first.

Run from the repository root after make-grid-catalogue.py:
    scripts/coords/make-catalogue-reference.py
"""
import os
import subprocess

SKIP_TYPES = {"HV", "KCRT", "KCRT_CZ", "RTD", "RTD30", "OS", "TMDS", "PO1", "PO2", "PO3", "PO4", "PO5"}


def main():
    version = subprocess.run(["cs2cs"], capture_output=True, text=True).stderr.splitlines()[0]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "Userdir", "Projection", "Grid.txt"), encoding="utf-8") as f:
        lines = f.read().splitlines()[1:]
    out_path = os.path.join(root, "tests", "data", "coords", "catalogue-reference.txt")
    american = 0
    with open(out_path, "w") as out:
        out.write("# Shipped catalogue against cs2cs (%s), written by scripts/coords/make-catalogue-reference.py.\n"
                  % version.strip())
        out.write("# <GridId> <lon> <lat> <easting> <northing>   (WGS84 degrees, grid units)\n")
        for line in lines:
            f = line.split("\t")
            gid, kind, scale = int(f[0]), f[6], float(f[23])
            if kind in SKIP_TYPES or scale in (1.0, 2.0) and not any(float(v) for v in f[17:23]):
                continue
            if f[3] == "North America":
                american += 1
                if american % 5 != 1:
                    continue
            south, north, west, east = (float(v) for v in f[24:28])
            if east < west:
                east += 360
            lon = (west + east) / 2
            lon = lon - 360 if lon > 180 else lon
            lat = (south + north) / 2
            if kind == "WM":
                lat = max(-80, min(80, lat))
            args = ["cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to"] + f[39].split()
            res = subprocess.run(args, input="%.6f %.6f\n" % (lon, lat), capture_output=True, text=True)
            values = res.stdout.split()
            if res.returncode != 0 or len(values) < 2 or "*" in values[0]:
                continue
            out.write("%d %.6f %.6f %s %s\n" % (gid, lon, lat, values[0], values[1]))


if __name__ == "__main__":
    main()

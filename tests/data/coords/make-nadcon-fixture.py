#!/usr/bin/env python3
"""Writes a small synthetic NADCON pair (nadcon/small.las, nadcon/small.los)
and records the node values GDAL's LOSLAS reader gives at node positions
(gdallocationinfo from gdal-bin) into nadcon-reference.txt, so the tests
check the reader against it without GDAL."""
import math
import os
import struct
import subprocess

here = os.path.dirname(os.path.abspath(__file__))
cols, rows = 24, 5
x0, y0, dx, dy = -100.0, 35.0, 0.25, 0.125


def value(kind, c, r):
    # Irregular but reproducible arc seconds, different for the two files.
    base = 1.5 if kind == "las" else -3.25
    return round(base + 0.37 * c - 0.21 * r + 0.05 * math.sin(3 * c + 7 * r + (kind == "los")), 4)


def write(kind):
    row_len = cols + 1
    header = b"NADCON EXTRACTED REGION".ljust(56) + b"NADGRD".ljust(8)
    header += struct.pack("<iii", cols, rows, 1)
    header += struct.pack("<fffff", x0, dx, y0, dy, 0.0)
    header = header.ljust(row_len * 4, b"\0")
    body = b""
    for r in range(rows):
        body += struct.pack("<i", 0)
        body += b"".join(struct.pack("<f", value(kind, c, r)) for c in range(cols))
    with open(os.path.join(here, "nadcon", "small." + kind), "wb") as f:
        f.write(header + body)


def gdal(kind, lon, lat):
    out = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc",
                          os.path.join(here, "nadcon", "small." + kind), repr(lon), repr(lat)],
                         check=True, capture_output=True, text=True).stdout.split()
    return float(out[0])


os.makedirs(os.path.join(here, "nadcon"), exist_ok=True)
write("las")
write("los")
with open(os.path.join(here, "nadcon-reference.txt"), "w") as f:
    f.write("# lon lat las los: node values read by gdallocationinfo (LOSLAS driver)\n")
    for r in range(rows):
        for c in range(cols):
            lon, lat = x0 + c * dx, y0 + r * dy
            f.write("%r %r %.6f %.6f\n" % (lon, lat, gdal("las", lon, lat), gdal("los", lon, lat)))
print("wrote nadcon/small.las, nadcon/small.los and nadcon-reference.txt")

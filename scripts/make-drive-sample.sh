#!/usr/bin/env bash
# Makes the sample layer the drive self checks upload and download:
# Userdir/SampleProject/osm_places_free.map with its ".tab", a few places as
# points in EOV metres, in the MAP/TAB layout (docs/formats/map-tab.md),
# written here independently of the program's writer (as
# scripts/make-format-samples.sh writes its MAP/TAB sample).
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/env python3 - Userdir/SampleProject/osm_places_free <<'PY'
import struct, sys

out = sys.argv[1]
PRECISION = 2
places = [(1, "Sopron", "town", 470386.00, 262766.00),
          (2, "Kőszeg", "town", 461750.50, 218340.25),
          (3, "Fertőrákos", "village", 479912.00, 265120.75),
          (4, "Ágfalva", "village", 466043.25, 258988.00)]

def varint(n):
    b = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            b.append(byte | 0x80)
        else:
            b.append(byte)
            return bytes(b)

def signed(n):
    return varint(2 * n if n >= 0 else 1 - 2 * n)

def scaled(v, decimals):
    x = v * 10 ** decimals
    return signed(int(x + 0.5) if x >= 0 else -int(-x + 0.5))

def geometry(x, y):
    b = varint(1)  # point
    b += scaled(x, PRECISION) + scaled(y, PRECISION) + scaled(0, PRECISION) + scaled(0, PRECISION)
    b += scaled(0, PRECISION) + scaled(0, PRECISION)  # label offsets
    b += varint(1) + varint(1)
    for v in (round(x * 10 ** PRECISION), round(y * 10 ** PRECISION), 0):
        b += signed(v)
    return b

FIELDS = [("osm_id", 4, 8, 0), ("name", 16, 32, 0), ("fclass", 16, 16, 0)]

def values(p):
    b = varint(len(FIELDS)) + signed(p[0])
    b += p[1].encode("utf-8") + b"\0" + p[2].encode("utf-8") + b"\0"
    return b + varint(12062)

tab = bytearray(b"RVTAB" + bytes([1]) + struct.pack("<HH", 1209, len(FIELDS)))
for name, kind, width, decimals in FIELDS:
    raw = name.encode("utf-8")
    tab += bytes([kind]) + struct.pack("<H", width) + bytes([decimals, len(raw)]) + raw
mapfile = bytearray(b"RVMAP" + bytes([1, 1, 0, PRECISION]))
for p in places:
    row = values(p)
    offset = len(tab)
    tab += bytes([1]) + struct.pack("<I", len(row)) + row
    shape = geometry(p[3], p[4])
    mapfile += bytes([1]) + struct.pack("<IQ", len(shape), offset) + shape
open(out + ".tab", "wb").write(tab)
open(out + ".map", "wb").write(mapfile)
PY

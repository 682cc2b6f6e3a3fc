"""Prints the points of a ".map" layer file (docs/formats/map-tab.md), one
"x y" a line, records in file order and parts one after another.

    map_points.py FILE.map
    map_points.py --fields FILE.tab   prints the table's field names instead

Read from the bytes alone: the header's precision, then per live entry the
geometry items (type; box and label as scaled values; parts, each a point
count and the points as differences of scaled integers running on across
parts, three to a point)."""
import struct
import sys


def varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def signed(data, at):
    value, at = varint(data, at)
    return (-(value >> 1) if value & 1 else value >> 1), at


if sys.argv[1] == "--fields":
    data = open(sys.argv[2], "rb").read()
    if data[:5] != b"RVTAB" or data[5] != 1:
        sys.exit("%s is no TAB file" % sys.argv[2])
    count = struct.unpack_from("<H", data, 8)[0]
    at = 10
    for _ in range(count):
        length = data[at + 4]
        print(data[at + 5:at + 5 + length].decode("utf-8"))
        at += 5 + length
    sys.exit(0)

data = open(sys.argv[1], "rb").read()
if data[:5] != b"RVMAP" or data[5] != 1:
    sys.exit("%s is no MAP file" % sys.argv[1])
scale = 10.0 ** data[8]
at = 9
while at + 13 <= len(data):
    tag, length = data[at], struct.unpack_from("<I", data, at + 1)[0]
    body = at + 13
    at = body + length
    if tag != 1:
        continue
    kind, p = varint(data, body)
    if kind == 0:
        continue
    for _ in range(6):
        _, p = signed(data, p)
    parts, p = varint(data, p)
    x = y = z = 0
    for _ in range(parts):
        count, p = varint(data, p)
        for _ in range(count):
            dx, p = signed(data, p)
            dy, p = signed(data, p)
            dz, p = signed(data, p)
            x, y, z = x + dx, y + dy, z + dz
            print(repr(x / scale), repr(y / scale))

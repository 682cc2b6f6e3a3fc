#!/usr/bin/python3
"""Reads the geometries of a ".map" file (docs/formats/map-tab.md) and prints
the number of live records and their total area:

  read_map_tab.py FILE.map       ->  "COUNT AREA"

A record's area is the sum of its rings' signed areas (holes run the other
way round), taken positive.
"""
import struct
import sys


def varint(data, pos):
    value, shift = 0, 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        if byte < 0x80:
            return value, pos
        shift += 7


def signed(data, pos):
    # Non-negative n as 2n, negative n as 1 - 2n.
    v, pos = varint(data, pos)
    return (-(v >> 1) if v & 1 else v >> 1), pos


def records(path):
    data = open(path, "rb").read()
    if data[:5] != b"RVMAP" or data[5] != 1:
        raise ValueError("not a MAP file")
    scale = 10.0 ** -data[8]
    pos = 9
    while pos + 13 <= len(data):
        tag = data[pos]
        length = struct.unpack_from("<I", data, pos + 1)[0]
        start = pos + 13
        pos = start + length
        if pos > len(data):
            break  # torn by an interrupted append
        if tag != 1:
            continue
        p = start
        kind, p = varint(data, p)
        if kind == 0:
            continue
        for _ in range(6):  # box and label point
            _, p = signed(data, p)
        parts, p = varint(data, p)
        rings, x, y, z = [], 0, 0, 0
        for _ in range(parts):
            count, p = varint(data, p)
            ring = []
            for _ in range(count):
                dx, p = signed(data, p)
                dy, p = signed(data, p)
                dz, p = signed(data, p)
                x, y, z = x + dx, y + dy, z + dz
                ring.append((x * scale, y * scale))
            rings.append(ring)
        yield kind, rings


def ring_area(ring):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:] + ring[:1])) / 2


def main():
    count, area = 0, 0.0
    for kind, rings in records(sys.argv[1]):
        count += 1
        if kind == 3:
            area += abs(sum(ring_area(r) for r in rings))
    print(count, repr(area))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reads the geometries of a ".map" file (docs/formats/map-tab.md) and prints
the number of live records and their total area:

  read_map_tab.py FILE.map       ->  "COUNT AREA"
  read_map_tab.py --lines FIELD FILE.map
                                 ->  a line per record: the field's text
                                     from the ".tab", a tab, then the
                                     vertices as "x y" joined by ";"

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


def records(path, with_rows=False):
    data = open(path, "rb").read()
    if data[:5] != b"RVMAP" or data[5] != 1:
        raise ValueError("not a MAP file")
    scale = 10.0 ** -data[8]
    pos = 9
    while pos + 13 <= len(data):
        tag = data[pos]
        length = struct.unpack_from("<I", data, pos + 1)[0]
        row = struct.unpack_from("<Q", data, pos + 5)[0]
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
        if with_rows:
            yield kind, rings, row
        else:
            yield kind, rings


def ring_area(ring):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:] + ring[:1])) / 2


def tab_rows(path):
    """The live rows of a ".tab" by their offset, as {field name: value}."""
    data = open(path, "rb").read()
    if data[:5] != b"RVTAB" or data[5] != 1:
        raise ValueError("not a TAB file")
    count = struct.unpack_from("<H", data, 8)[0]
    pos, fields = 10, []
    for _ in range(count):
        kind, _, decimals, size = struct.unpack_from("<BHBB", data, pos)
        pos += 5
        fields.append((data[pos:pos + size].decode("utf-8"), kind, decimals))
        pos += size
    rows = {}
    while pos + 5 <= len(data):
        tag = data[pos]
        length = struct.unpack_from("<I", data, pos + 1)[0]
        start, end = pos + 5, pos + 5 + length
        if end > len(data):
            break
        if tag == 1:
            p = start
            n, p = varint(data, p)
            values = {}
            for name, kind, decimals in fields[:n]:
                if kind < 3:
                    continue
                if kind < 12:  # integers, booleans, enumerations
                    values[name], p = signed(data, p)
                elif kind < 16:  # reals, dates and times, scaled
                    v, p = signed(data, p)
                    values[name] = v / 10.0 ** decimals
                else:
                    stop = data.index(b"\0", p)
                    values[name] = data[p:stop].decode("utf-8")
                    p = stop + 1
            rows[pos] = values
        pos = end
    return rows


def print_lines(field, path):
    rows = tab_rows(path[:-4] + ".tab")
    for kind, rings, row in records(path, with_rows=True):
        if row not in rows:
            continue
        text = ";".join(f"{x:.3f} {y:.3f}" for ring in rings for x, y in ring)
        print(f"{rows[row].get(field, '')}\t{text}")


def main():
    if sys.argv[1] == "--lines":
        print_lines(sys.argv[2], sys.argv[3])
        return
    count, area = 0, 0.0
    for kind, rings in records(sys.argv[1]):
        count += 1
        if kind == 3:
            area += abs(sum(ring_area(r) for r in rings))
    print(count, repr(area))


if __name__ == "__main__":
    main()

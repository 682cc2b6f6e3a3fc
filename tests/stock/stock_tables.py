#!/usr/bin/env python3
"""Reads the timber-stock tables of a folder as docs/formats/map-tab.md
describes a ".tab" alone, written from that text and nothing else.

  stock_tables.py FOLDER     prints one JSON document:
    {"MovementHeaders.tab": {"fields": [[name, type, width, decimals], ...],
                             "rows": [{field: value, ...}, ...], "torn": false},
     ..., "orphan_items": n}
  Files that are absent are left out. Reals are printed with their field's
  decimals as text ("1.125"), so that a comparison is exact. A damaged file
  (bad magic, version, tag or payload) ends the run with status 1 and the
  reason on stderr."""
import json
import os
import struct
import sys

FILES = ["MovementHeaders.tab", "MovementItems.tab", "species.tab", "products.tab", "stores.tab",
         "partners.tab", "jobSheets.tab"]
END_MARKER = 12062


class Damaged(Exception):
    pass


def varint(data, at):
    value = shift = 0
    while True:
        if at >= len(data):
            raise Damaged("varint runs past the payload")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at
        if shift > 63:
            raise Damaged("varint too long")


def signed(value):
    # Non-negative n is stored as 2n, negative n as 1 - 2n.
    return value // 2 if value % 2 == 0 else -((value - 1) // 2)


def kind(field_type):
    if field_type < 12:
        return "int"
    if field_type < 16:
        return "real"
    return "text"


def read_tab(path):
    data = open(path, "rb").read()
    if data[:5] != b"RVTAB":
        raise Damaged("%s: not a table file" % path)
    if len(data) < 10 or data[5] != 1:
        raise Damaged("%s: unsupported version" % path)
    code_page, count = struct.unpack_from("<HH", data, 6)
    encoding = "utf-8" if code_page == 1209 else "cp%d" % code_page
    at = 10
    fields = []
    for _ in range(count):
        if at + 5 > len(data):
            raise Damaged("%s: header cut short" % path)
        field_type = data[at]
        width, = struct.unpack_from("<H", data, at + 1)
        decimals = data[at + 3]
        length = data[at + 4]
        name = data[at + 5:at + 5 + length].decode(encoding)
        if at + 5 + length > len(data) or not 3 <= field_type <= 17:
            raise Damaged("%s: bad field" % path)
        fields.append([name, field_type, width, decimals])
        at += 5 + length
    rows = []
    torn = False
    while at < len(data):
        if at + 5 > len(data):
            torn = True
            break
        tag = data[at]
        length, = struct.unpack_from("<I", data, at + 1)
        payload = data[at + 5:at + 5 + length]
        if len(payload) < length:
            torn = True
            break
        at += 5 + length
        if tag == 0:
            continue
        if tag != 1:
            raise Damaged("%s: bad row tag %d" % (path, tag))
        rows.append(read_row(payload, fields, encoding, path))
    return {"fields": fields, "rows": rows, "torn": torn}


def read_row(payload, fields, encoding, path):
    values, at = varint(payload, 0)
    if values != len(fields):
        raise Damaged("%s: a row of %d values for %d fields" % (path, values, len(fields)))
    row = {}
    for name, field_type, _, decimals in fields:
        k = kind(field_type)
        if k == "text":
            end = payload.find(b"\0", at)
            if end < 0:
                raise Damaged("%s: unterminated text" % path)
            row[name] = payload[at:end].decode(encoding)
            at = end + 1
        else:
            raw, at = varint(payload, at)
            n = signed(raw)
            if k == "int":
                row[name] = n
            else:
                # Scaled by the field's decimals; printed as exact text.
                sign = "-" if n < 0 else ""
                digits = str(abs(n)).rjust(decimals + 1, "0")
                row[name] = sign + (digits[:-decimals] + "." + digits[-decimals:] if decimals else digits)
    marker, at = varint(payload, at)
    if marker != END_MARKER or at != len(payload):
        raise Damaged("%s: row without its end" % path)
    return row


def main():
    folder = sys.argv[1]
    out = {}
    try:
        for name in FILES:
            path = os.path.join(folder, name)
            if os.path.exists(path):
                out[name] = read_tab(path)
    except Damaged as error:
        print(error, file=sys.stderr)
        return 1
    headers = out.get("MovementHeaders.tab", {"rows": []})["rows"]
    guids = {h["GUID"].upper() for h in headers}
    items = out.get("MovementItems.tab", {"rows": []})["rows"]
    out["orphan_items"] = sum(1 for i in items if i["KESZLETMOZGAS_FEJ_GUID"].upper() not in guids)
    print(json.dumps(out, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes closed stock movements as the two movement tables of a folder, in
the ".tab" layout docs/formats/map-tab.md describes (written from that text,
as stock_tables.py reads it back).

  stock_seed.py FOLDER GUID...   one closed income (state 1) of store 2 per
                                 GUID, each with one item (species 3,
                                 product 7, 1.25 m3)"""
import os
import struct
import sys

INT, REAL, TIME, TEXT = 4, 12, 15, 16
END_MARKER = 12062

HEADER_FIELDS = [
    ("GUID", TEXT, 50, 0), ("HIVATKOZOTT_GUID", TEXT, 50, 0), ("KESZLETMOZGAS_KOD", INT, 8, 0),
    ("KESZLETEZESI_HELY_KOD", INT, 8, 0), ("KESZLETEZESI_HELY_NEV", TEXT, 50, 0), ("EV", INT, 8, 0),
    ("MUVELETI_LAP_AZONOSITO", TEXT, 50, 0), ("CEL_KESZLETEZESI_HELY_KOD", INT, 8, 0),
    ("CEL_KESZLETEZESI_HELY_NEV", TEXT, 50, 0), ("PARTNER_ID", INT, 8, 0), ("PARTNER_NEV", TEXT, 50, 0),
    ("PARTNER_ORSZAG", TEXT, 50, 0), ("PARTNER_IRSZ", TEXT, 20, 0), ("PARTNER_TELEPULES", TEXT, 50, 0),
    ("PARTNER_UTCA", TEXT, 50, 0), ("RENDSZAM", TEXT, 20, 0), ("SZALLITOLEVEL_AZONOSITO", TEXT, 50, 0),
    ("EKAER_SZAM", TEXT, 50, 0), ("IDOPONT", TIME, 20, 0), ("FELHASZNALO_KOD", INT, 8, 0),
    ("IDOBELYEG", TIME, 20, 0), ("State", INT, 8, 0), ("RecType", INT, 8, 0),
]
ITEM_FIELDS = [
    ("GUID", TEXT, 50, 0), ("KESZLETMOZGAS_FEJ_GUID", TEXT, 50, 0), ("HIVATKOZOTT_GUID", TEXT, 50, 0),
    ("FAFAJTA_ID", INT, 8, 0), ("FATERMEKFAJTA_ID", INT, 8, 0), ("UJ_FAFAJTA_ID", INT, 8, 0),
    ("UJ_FATERMEKFAJTA_ID", INT, 8, 0), ("MENNYISEG", REAL, 12, 3),
]


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def signed(n):
    # Non-negative n is stored as 2n, negative n as 1 - 2n.
    return varint(2 * n if n >= 0 else 1 - 2 * n)


def row(fields, values):
    payload = bytearray(varint(len(fields)))
    for name, kind, _, decimals in fields:
        value = values.get(name)
        if kind == TEXT:
            payload += (value or "").encode("utf-8") + b"\0"
        else:
            payload += signed(round((value or 0) * 10 ** decimals))
    payload += varint(END_MARKER)
    return b"\1" + struct.pack("<I", len(payload)) + bytes(payload)


def table(path, fields, rows):
    data = bytearray(b"RVTAB\1" + struct.pack("<HH", 1209, len(fields)))
    for name, kind, width, decimals in fields:
        raw = name.encode("utf-8")
        data += struct.pack("<BHBB", kind, width, decimals, len(raw)) + raw
    for values in rows:
        data += row(fields, values)
    with open(path, "wb") as f:
        f.write(data)


def main():
    folder, guids = sys.argv[1], sys.argv[2:]
    os.makedirs(folder, exist_ok=True)
    # 2026-12-18 08:30 on the system's day count (Unix seconds + 62167046400).
    when = 1797582600 + 62167046400
    heads = [{"GUID": g, "KESZLETMOZGAS_KOD": 1, "KESZLETEZESI_HELY_KOD": 2, "KESZLETEZESI_HELY_NEV": "Yard",
              "EV": 2026, "IDOPONT": when, "IDOBELYEG": when, "State": 1} for g in guids]
    items = [{"GUID": g + "-I", "KESZLETMOZGAS_FEJ_GUID": g, "FAFAJTA_ID": 3, "FATERMEKFAJTA_ID": 7,
              "MENNYISEG": 1.25} for g in guids]
    table(os.path.join(folder, "MovementHeaders.tab"), HEADER_FIELDS, heads)
    table(os.path.join(folder, "MovementItems.tab"), ITEM_FIELDS, items)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""A DBF's records as its own bytes hold them: each cell's text as written,
trimmed, and whether the record is marked deleted. Tests read the file this
way so that no reader of ours, nor a library's conversions, stands between
the save and what is checked.

add_column writes a column the tools will not (a logical one: ogr2ogr
writes none) into the file's bytes.

As a program: dbf_cells.py FILE FIELD... prints each record's cells of the
named fields, space-separated, one record a line, an empty cell as "-".
"""
import sys


def dbf_rows(path):
    b = open(path, "rb").read()
    count, head, size = (int.from_bytes(b[a:a + n], "little") for a, n in ((4, 4), (8, 2), (10, 2)))
    columns, at = [], 32
    while b[at] != 0x0D:
        columns.append((b[at:at + 11].split(b"\0")[0].decode(), b[at + 16]))
        at += 32
    rows = []
    for i in range(count):
        r = b[head + i * size:head + (i + 1) * size]
        cells, o = {"_deleted": r[0] != 0x20}, 1
        for name, width in columns:
            cells[name] = r[o:o + width].decode("utf-8").strip()
            o += width
        rows.append(cells)
    return rows


def add_column(path, name, kind, width, cells):
    """A column after the others: its name, its type letter, its width and
    each record's cell (bytes of that width, one a record)."""
    b = open(path, "rb").read()
    count, head, size = (int.from_bytes(b[a:a + n], "little") for a, n in ((4, 4), (8, 2), (10, 2)))
    assert b[head - 1] == 0x0D and len(cells) == count
    column = bytearray(32)
    column[0:len(name)], column[11], column[16] = name.encode(), ord(kind), width
    out = bytearray(b[:head - 1]) + column + b"\r"
    out[8:10], out[10:12] = (head + 32).to_bytes(2, "little"), (size + width).to_bytes(2, "little")
    for i, cell in enumerate(cells):
        assert len(cell) == width
        out += b[head + i * size:head + (i + 1) * size] + cell
    open(path, "wb").write(bytes(out) + b"\x1a")


if __name__ == "__main__":
    for row in dbf_rows(sys.argv[1]):
        print(" ".join(row[name] or "-" for name in sys.argv[2:]))

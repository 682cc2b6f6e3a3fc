#!/usr/bin/python3
"""The basal area file read and written with struct, independently of the
program.

usage: basal_file.py read FILE            one line per measurement, photo, band
       basal_file.py example FILE PATH    writes the one-band example"""
import struct
import sys

MAGIC = b"Bramsel_BasalTable\n"


def read(path):
    data = open(path, "rb").read()
    assert data.startswith(MAGIC), "magic"
    pos = len(MAGIC)

    def short():
        nonlocal pos
        (v,) = struct.unpack_from("<h", data, pos)
        pos += 2
        return v

    for _ in range(short()):
        year, serial, photos = short(), short(), short()
        print("measure", year, serial, photos)
        for _ in range(photos):
            end = data.index(b"\0", pos)
            name = data[pos:end].decode("utf-8")
            pos = end + 1
            stand, bands = short(), short()
            print("photo", repr(name), stand, bands)
            for _ in range(bands):
                x1, y1, x2, y2, code = struct.unpack_from("<ddddh", data, pos)
                pos += 34
                print("band %r %r %r %r %d" % (x1, y1, x2, y2, code))
    assert pos == len(data), "trailing bytes"


def example(path, photo):
    body = struct.pack("<hhhh", 1, 2024, 1, 1) + photo.encode("utf-8") + b"\0"
    body += struct.pack("<hh", 1, 1) + struct.pack("<ddddh", 100, 50, 200, 50, 111)
    open(path, "wb").write(MAGIC + body)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        example(sys.argv[2], sys.argv[3])

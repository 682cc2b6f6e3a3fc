#!/usr/bin/env python3
"""Lists a zip archive as Python's zipfile reads it, one line per entry:
the raw name in hex, the flag bits, the method, the date and time, the size
and the CRC-32 of the content; then "crc ok" when every entry's content
matches its stored CRC."""
import sys
import zipfile
import zlib

with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        raw = info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
        data = z.read(info)
        print(raw.hex(), "%04x" % info.flag_bits, info.compress_type,
              "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time, info.file_size,
              "%08x" % (zlib.crc32(data) & 0xFFFFFFFF), len(info.extra), len(info.comment))
    print("crc ok" if z.testzip() is None else "crc bad")

#!/usr/bin/env python3
"""Independent model of the log volumes and the lumber record file.

  lumber.py volumes        "code place diameter length volume" for every
                           species, both places, diameters around the class
                           limits and a few lengths
  lumber.py read FILE      the records of a file, one line each, then one
                           line per item
  lumber.py write FILE     a file of two records (see FIXTURE)
"""
import math
import struct
import sys

# short code, first file code, tapers (below 0.32 m, below 0.52 m, above)
OAK = (0.008351577, 0.011017107, 0.013417561)
TURKEY = (0.008540053, 0.013006941, 0.016198404)
BEECH = (0.009411896, 0.010800852, 0.017598356)
HORNBEAM = (0.00780295, 0.011591965, 0.014882805)
LOCUST = (0.010164587, 0.016683706, 0.018899125)
POPLAR = (0.009711166, 0.013798823, 0.019287328)
SOFT = (0.008601327, 0.011475939, 0.013278903)
CONIFER = (0.009185679, 0.014319968, 0.019477238)
SPECIES = [
    ("KST", 111, OAK), ("KTT", 121, OAK), ("VT", 183, OAK), ("CS", 211, TURKEY),
    ("B", 311, BEECH), ("GY", 411, HORNBEAM), ("A", 511, LOCUST), ("J", 611, HORNBEAM),
    ("K", 631, HORNBEAM), ("FD", 641, HORNBEAM), ("KONY", 711, POPLAR), ("KENY", 712, POPLAR),
    ("ONY", 713, POPLAR), ("OLNY", 714, POPLAR), ("OPNY", 724, POPLAR), ("FRNY", 741, POPLAR),
    ("RNY", 743, POPLAR), ("FTNY", 744, POPLAR), ("FFU", 811, SOFT), ("E", 821, SOFT),
    ("H", 831, SOFT), ("NYI", 841, SOFT), ("EF", 911, CONIFER), ("FF", 921, CONIFER),
    ("LF", 931, CONIFER), ("VF", 941, CONIFER), ("DF", 951, CONIFER), ("JF", 961, CONIFER),
]
BY_CODE = {s[0]: s for s in SPECIES}
BY_FILE_CODE = {s[1]: s[0] for s in SPECIES}
MAGIC = b"Bramsel_LumberRecTable\n"


def log_volume(code, d, length, place):
    c = d / 100.0
    if place == 0:
        return c * c * math.pi * 0.25 * length
    if place != 1 or code not in BY_CODE:
        return 0.0
    tapers = BY_CODE[code][2]
    t = tapers[0] if c < 0.32 else tapers[1] if c < 0.52 else tapers[2]
    b = c + t * length
    return (b * b * math.pi * 0.125 + c * c * math.pi * 0.125) * length


def volumes():
    for code, _, _ in SPECIES:
        for place in (0, 1):
            for d in (0, 8, 30, 31, 32, 51, 52, 96):
                for length in (0.5, 4.0, 12.25):
                    print(code, place, d, length, repr(log_volume(code, d, length, place)))


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return v[0]

    def text(self):
        end = self.data.index(b"\0", self.pos)
        t = self.data[self.pos:end].decode("utf-8")
        self.pos = end + 1
        return t


def read(path):
    r = Reader(open(path, "rb").read())
    assert r.data.startswith(MAGIC), "header"
    r.pos = len(MAGIC)
    count = r.take("h")
    print("count", count)
    for _ in range(count):
        name, company, permission = r.text(), r.text(), r.text()
        mode, date, items = r.take("h"), r.take("d"), r.take("h")
        print("rec", name, company, permission, mode, repr(date), items)
        for _ in range(items):
            ident = r.text()
            species = r.take("h")
            product = r.text()
            nums = [r.take("h") for _ in range(4)]
            reals = [r.take("d") for _ in range(4)]
            n = r.take("h")
            entries = ["%d:%d" % (r.take("h"), r.take("h")) for _ in range(n)]
            print("item", len(ident), species, product, *nums, *[repr(x) for x in reals], *entries)
    assert r.pos == len(r.data), "trailing bytes"


def text(s):
    return s.encode("utf-8") + b"\0"


def item(ident, code, product, pile, rtype, place, d, length, plen, pheight, volume, entries):
    out = text(ident) + struct.pack("<h", code) + text(product)
    out += struct.pack("<hhhhdddd", pile, rtype, place, d, length, plen, pheight, volume)
    out += struct.pack("<h", len(entries))
    for dia, n in entries:
        out += struct.pack("<hh", dia, n)
    return out


def write(path):
    # Record 1: a pile, a grouped item whose stored volume is stale, a
    # manual item with entries; record 2: no items.
    body = struct.pack("<h", 2)
    body += text("Autumn cut") + text("Woodco") + text("HP-7") + struct.pack("<hdh", 5, 45000.5, 3)
    body += item("A", 311, "Firewood", 3, 1, 1, 0, 1.0, 2.0, 1.5, 1.7646, [])
    body += item("B", 111, "Logs", 1, 3, 1, 0, 4.0, 0.0, 1.7, 99.0, [(24, 3), (26, 2), (23, 1)])
    body += item("C", 641, "", 1, 4, 1, 0, 0.0, 0.0, 1.7, 2.5, [(30, 1)])
    body += text("") + text("") + text("") + struct.pack("<hdh", 0, 0.0, 0)
    open(path, "wb").write(b"bramsel_lumberrectable\n" + body)


if __name__ == "__main__":
    {"volumes": lambda: volumes(), "read": lambda: read(sys.argv[2]),
     "write": lambda: write(sys.argv[2])}[sys.argv[1]]()

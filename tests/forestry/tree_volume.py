#!/usr/bin/env python3
"""Independent model of the tree volume function and the estimation file.

  tree_volume.py volumes          "code diameter height volume" for every
                                  species over a grid of diameters and heights
  tree_volume.py read FILE        the estimations of a file, one line each
  tree_volume.py write FILE       a file of three estimations (see FIXTURE)
"""
import math
import struct
import sys

# code, first file code, c1..c4, k
SPECIES = [
    ("KST", 111, 2397.92, -0.522795, 25.23, 25.8801, 4),
    ("KTT", 121, 2777.09, -0.751122, 31.4957, 30.3522, 3),
    ("VT", 183, 4428.94, 0.208551, -12.5848, -12.2646, 1),
    ("CS", 211, 3502.28, -0.150944, 8.3832, 1.3218, 2),
    ("B", 311, 4613, 0.716016, -5.2382, -34.0034, 1),
    ("GY", 411, 2686.32, -0.667215, 49.9439, 22.0831, 2),
    ("A", 511, 3200.28, 0.294417, -1.8069, -8.4771, 4),
    ("J", 611, 4173.19, -0.008475, 0.4939, -8.4324, 1),
    ("K", 631, 2817.07, 0.062094, -1.0991, 19.4998, 3),
    ("FD", 641, 2635.31, -0.651416, 35.7809, 10.9635, 4),
    ("KONY", 711, 2720.04, -0.155683, 8.4776, 6.3624, 2),
    ("KENY", 712, 2677.99, -0.350705, 10.3023, 12.4492, 3),
    ("ONY", 713, 3199.06, -0.144669, 7.3741, 0.7895, 2),
    ("OLNY", 714, 2341.14, -0.13816, 14.4393, 15.6245, 4),
    ("OPNY", 724, 2292, 0.14296, -6.3633, 30.914, 4),
    ("FRNY", 741, 3184.75, -0.34369, 10.2111, 2.4682, 3),
    ("RNY", 743, 2962.39, -0.396471, 15.2598, 14.9904, 3),
    ("FTNY", 744, 3421.64, -0.096765, 3.1602, -9.3335, 2),
    ("FFU", 811, 3218.82, 0.142275, -3.7035, -11.5015, 3),
    ("E", 821, 3631.85, -0.025983, 2.7393, 1.5578, 1),
    ("H", 831, 4142.2, 0.130811, -2.7146, -19.8249, 1),
    ("NYI", 841, 4738.91, 1.16359, -35.9945, -40.6253, 1),
    ("EF", 911, 3238.15, 0.051273, 5.7325, -14.5927, 4),
    ("FF", 921, 3348.21, -0.22665, 11.5994, -3.0405, 4),
    ("LF", 931, 3983.31, -0.159067, -8.3139, 5.0847, 3),
    ("VF", 941, 2682.96, 0.004846, -14.9282, 40.2808, 3),
    ("DF", 951, 3893.93, 0.254486, -18.0174, -8.1867, 3),
    ("JF", 961, 5350.07, -0.01282, 1.0617, -39.1816, 1),
]
BY_FILE_CODE = {s[1]: s[0] for s in SPECIES}
MAGIC = b"Bramsel_TreeVolumeTable\n"


def volume(row, d, h):
    _, _, c1, c2, c3, c4, k = row
    if d < 1 or not h > 1.3 or math.isinf(h):
        return 0.0
    g = (h / (h - 1.3)) ** k
    return d * d * h * 1e-8 * g * (c1 + c2 * d * h + c3 * d + c4 * h)


def volumes():
    heights = [0, 1, 1.3, 1.31, 1.5, 2, 5, 10.5, 18, 20, 28, 35, 45, 60]
    for row in SPECIES:
        for d in (0, 1, 8, 12, 24, 30, 40, 56, 80, 96, 150):
            for h in heights:
                print("%s %d %r %.17g" % (row[0], d, float(h), volume(row, d, h)))


def read(path):
    data = open(path, "rb").read()
    if not data.startswith(MAGIC):
        sys.exit("bad magic")
    pos = len(MAGIC)

    def i16():
        nonlocal pos
        (v,) = struct.unpack_from("<h", data, pos)
        pos += 2
        return v

    count = i16()
    print("count %d" % count)
    for _ in range(count):
        year, serial, rows = i16(), i16(), i16()
        cells = []
        for _ in range(rows):
            code, d, n, h = i16(), i16(), i16(), i16()
            cells.append("%d:%d:%d:%d" % (code, d, n, h))
        print("%d/%d %s" % (year, serial, " ".join(cells)))
    if pos != len(data):
        sys.exit("%d bytes after the last estimation" % (len(data) - pos))


# Estimations (year, serial, rows of code, diameter, count, height): a lower
# case magic word, an unknown code 999 and a row without species.
FIXTURE = [
    (2024, 1, [(111, 30, 1, 20), (311, 40, 2, 28)]),
    (2024, 2, []),
    (2023, 5, [(911, 24, 3, 18), (0, 12, 4, 9), (999, 16, 1, 12), (-1, 20, 2, 15)]),
]


def write(path):
    out = bytearray(MAGIC.lower())
    out += struct.pack("<h", len(FIXTURE))
    for year, serial, rows in FIXTURE:
        out += struct.pack("<hhh", year, serial, len(rows))
        for r in rows:
            out += struct.pack("<hhhh", *r)
    open(path, "wb").write(bytes(out))


if __name__ == "__main__":
    if sys.argv[1] == "volumes":
        volumes()
    elif sys.argv[1] == "read":
        read(sys.argv[2])
    elif sys.argv[1] == "write":
        write(sys.argv[2])

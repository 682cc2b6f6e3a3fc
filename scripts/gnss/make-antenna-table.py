#!/usr/bin/env python3
"""Makes the antenna table the antenna panel reads (Userdir/Projection/AntInfo.txt)
from the NGS absolute antenna calibrations that Debian's rtklib package ships
(/usr/share/rtklib/ngs_abs.pcv).

One line per antenna and radome, tab-separated:
  AntNumber  the 20-character antenna and radome code, trailing blanks cut
  SortKey    the same code: the list is sorted by it
  Label      the calibration's description, or the code when it has none
  Value1/2   the L1 phase-centre offset north and east (mm)
  L1Offset   the L1 phase-centre offset up (mm)
  L2Offset   the L2 phase-centre offset up (mm)
The first calibration of a code is kept. Run it again when the file changes:
  scripts/gnss/make-antenna-table.py [ngs_abs.pcv] [AntInfo.txt]
"""
import sys

source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/rtklib/ngs_abs.pcv"
target = sys.argv[2] if len(sys.argv) > 2 else "Userdir/Projection/AntInfo.txt"


def offsets(line):
    parts = line.split()
    if len(parts) != 3:
        return None
    try:
        return [float(p) for p in parts]
    except ValueError:
        return None


def clean(text):
    # Tabs would split a field; the reader drops control characters anyway.
    return " ".join(text.replace("\t", " ").split())


lines = open(source, encoding="latin-1").read().splitlines()
rows, seen = [], set()
for k in range(len(lines) - 4):
    head = lines[k]
    # A calibration starts with its code in column 1 and "NGS" at column 63.
    if len(head) < 65 or head[0] == " " or head[62:65] != "NGS":
        continue
    l1, l2 = offsets(lines[k + 1]), offsets(lines[k + 4])
    if l1 is None or l2 is None:
        continue
    code = head[:20].rstrip()
    if code in seen:
        continue
    seen.add(code)
    label = clean(head[20:60]) or code
    rows.append((code, label, l1, l2))

if len(rows) < 100:
    sys.exit("only %d calibrations read from %s" % (len(rows), source))
rows.sort(key=lambda r: r[0].upper())
with open(target, "w", encoding="utf-8", newline="\n") as out:
    out.write("AntNumber\tSortKey\tLabel\tValue1\tValue2\tL1Offset\tL2Offset\n")
    for code, label, l1, l2 in rows:
        out.write("%s\t%s\t%s\t%g\t%g\t%g\t%g\n" % (code, code, label, l1[0], l1[1], l1[2], l2[2]))
print("%d antennas written to %s" % (len(rows), target))

#!/usr/bin/env python3
"""Independent reader and writer of the fact record file, and the owners'
payment in exact fractions.

  fact_records.py read FILE       "count N", then one line per record:
                                  contractor|staff|cost type|operation|
                                  amount|price|payment date (repr)
  fact_records.py raw FILE        each record's text bytes in hex, to see
                                  an empty text stored as one zero byte
  fact_records.py write FILE      the file of FIXTURE
  fact_records.py count FILE N    a header announcing N (a signed 16-bit
                                  count) followed by one record
  fact_records.py pay INCOME OUTGO NUM/DEN...
                                  each owner's amount of the balance,
                                  rounded to cents, "-" without one
"""
import struct
import sys
from fractions import Fraction

MAGIC = b"Bramsel_FactRecordTable\n"

# contractor, staff, cost type, operation, amount, price, payment date
FIXTURE = [
    ("Erd\u0151 Kft", "Kov\u00e1cs", "Sale", "Thin", 12.5, 1500.0, 0.0),
    ("", "", "", "", 0.0, -0.0, 45123.75),
    ("Woodco", "", "Fuel", "None", 1e300, 500.25, 0.0),
]


def records(data):
    assert data[:len(MAGIC)].lower() == MAGIC.lower(), "header"
    pos = len(MAGIC)
    (count,) = struct.unpack_from("<h", data, pos)
    pos += 2
    out = []
    for _ in range(max(count, 0)):
        texts = []
        for _ in range(4):
            end = data.index(b"\0", pos)
            texts.append(data[pos:end])
            pos = end + 1
        numbers = struct.unpack_from("<ddd", data, pos)
        pos += 24
        out.append((texts, numbers))
    assert pos == len(data), "bytes after the records"
    return count, out


def read(path):
    count, recs = records(open(path, "rb").read())
    print("count", count)
    for texts, numbers in recs:
        print("|".join([t.decode("utf-8") for t in texts] + [repr(n) for n in numbers]))


def raw(path):
    _, recs = records(open(path, "rb").read())
    for texts, _ in recs:
        print(" ".join((t + b"\0").hex() for t in texts))


def encode(recs, count=None):
    out = bytearray(MAGIC)
    out += struct.pack("<h", len(recs) if count is None else count)
    for r in recs:
        for t in r[:4]:
            out += t.encode("utf-8") + b"\0"
        out += struct.pack("<ddd", *r[4:])
    return bytes(out)


def pay(income, outgo, shares):
    balance = Fraction(income) - Fraction(outgo)
    for share in shares:
        num, den = (int(x) for x in share.split("/"))
        if den == 0:
            print("-")
            continue
        amount = Fraction(num, den) * balance
        print("%d" % round(amount * 100))


def main():
    cmd = sys.argv[1]
    if cmd == "read":
        read(sys.argv[2])
    elif cmd == "raw":
        raw(sys.argv[2])
    elif cmd == "write":
        # The header word in other letters reads the same.
        open(sys.argv[2], "wb").write(b"bramsel_factrecordtable" + encode(FIXTURE)[len(MAGIC) - 1:])
    elif cmd == "count":
        open(sys.argv[2], "wb").write(encode(FIXTURE[:1], int(sys.argv[3])))
    elif cmd == "pay":
        pay(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""python3 CheckHeaderExterns.py [--self-test] <repository root>

A header may declare an extern only for a constant table: state of a
subsystem lives in it behind functions. Prints each mutable extern of
Source/**/*.h; exit status 1 if any.
"""
import os
import re
import sys

EXTERN = re.compile(r'^\s*extern\s+(?!"C")(.*?);')


def mutable(declaration):
    # The object itself must be const: after the last "*" when it is a
    # pointer, anywhere in the type otherwise.
    text = re.sub(r"\[[^\]]*\]", "", declaration)
    if "*" in text:
        return not re.match(r"\s*const\b", text.rsplit("*", 1)[1])
    return not re.search(r"\b(const|constexpr)\b", text)


def faults(text):
    for number, line in enumerate(text.splitlines(), 1):
        m = EXTERN.match(line)
        if m and mutable(m.group(1)):
            yield number, line.strip()


def main(root):
    bad = 0
    for base, _, names in os.walk(os.path.join(root, "Source")):
        for name in sorted(names):
            if not name.endswith(".h"):
                continue
            path = os.path.join(base, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in faults(f.read()):
                    print(f"{os.path.relpath(path, root)}:{number}: a mutable extern in a header: {line}")
                    bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        cases = {
            "extern std::atomic<bool> UiBusy;": True,
            "extern int DateOrder;": True,
            "extern const char* kNames;": True,
            "extern char* const* kRows;": True,
            "extern const char* const kAllLayerExtensions;": False,
            "extern const uint16_t PatternTable[kFillTypeCount][16];": False,
            "extern const PolyTable Poly601ForwardTable;": False,
            'extern "C" int Plain();': False,
        }
        wrong = [c for c, bad in cases.items() if any(True for _ in faults(c)) != bad]
        for c in wrong:
            print("misjudged:", c)
        sys.exit(1 if wrong else 0)
    sys.exit(main(sys.argv[1]))

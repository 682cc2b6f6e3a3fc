#!/usr/bin/env python3
"""python3 CheckSourceText.py <repository root>

Texts in the sources are UTF-8: every source and language file decodes as
UTF-8, and every string literal of the program that mixes text with escaped
bytes spells UTF-8 too (a "\\xF6" meant as a Latin-1 letter shows as garbage).
A literal made of escapes alone is a byte signature (a byte-order mark, a
magic number) and is left alone. Prints each fault; exit status 1 if any.
"""
import os
import re
import sys

SOURCE_DIRS = ("Source", "geoloc")
SOURCE_EXTENSIONS = (".h", ".hpp", ".c", ".cpp")
TEXT_DIRS = ("Lang",)

ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]+|[0-7]{1,3}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)", re.S)
SIMPLE = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "\\": 92, "'": 39, '"': 34, "?": 63}


def literal_bytes(body):
    """The bytes of a literal's body and whether it holds any plain text."""
    out = bytearray()
    plain = False
    pos = 0
    for m in ESCAPE.finditer(body):
        text = body[pos:m.start()]
        plain = plain or any(c.isalnum() for c in text)
        out += text.encode("utf-8")
        e = m.group(1)
        if e[0] == "x":
            out.append(int(e[1:], 16) & 0xFF)
        elif e[0] in "01234567":
            out.append(int(e, 8) & 0xFF)
        elif e[0] in "uU":
            out += chr(int(e[1:], 16)).encode("utf-8")
        else:
            out.append(SIMPLE.get(e, ord(e) & 0xFF))
        pos = m.end()
    text = body[pos:]
    plain = plain or any(c.isalnum() for c in text)
    out += text.encode("utf-8")
    return bytes(out), plain


def string_literals(code):
    """(line, body) of every ordinary string literal outside comments."""
    i, n, line = 0, len(code), 1
    while i < n:
        c = code[i]
        if c == "\n":
            line += 1
            i += 1
        elif code.startswith("//", i):
            i = code.find("\n", i)
            i = n if i < 0 else i
        elif code.startswith("/*", i):
            end = code.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += code.count("\n", i, end)
            i = end
        elif c == "R" and code.startswith('R"', i) and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            open_end = code.find("(", i)
            delim = code[i + 2:open_end]
            end = code.find(")" + delim + '"', open_end)
            end = n if end < 0 else end + len(delim) + 2
            line += code.count("\n", i, end)
            i = end
        elif c == "'":
            # A character literal, or a digit separator (1'000) that ends at once.
            j = i + 1
            while j < n and code[j] not in "'\n":
                j += 2 if code[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            j = i + 1
            while j < n and code[j] not in '"\n':
                j += 2 if code[j] == "\\" else 1
            yield line, code[i + 1:j]
            i = j + 1
        else:
            i += 1


def main(root):
    faults = []
    files = []
    for d in SOURCE_DIRS + TEXT_DIRS:
        for folder, _, names in os.walk(os.path.join(root, d)):
            for name in sorted(names):
                if d in TEXT_DIRS or name.endswith(SOURCE_EXTENSIONS):
                    files.append((os.path.join(folder, name), d in SOURCE_DIRS))
    for path, is_source in files:
        rel = os.path.relpath(path, root)
        data = open(path, "rb").read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as e:
            faults.append("%s: byte %d is not UTF-8" % (rel, e.start))
            continue
        if not is_source:
            continue
        for line, body in string_literals(text):
            if "\\" not in body:
                continue
            raw, plain = literal_bytes(body)
            if not plain:
                continue
            try:
                raw.decode("utf-8")
            except UnicodeDecodeError:
                faults.append('%s:%d: "%s" is not UTF-8' % (rel, line, body))
    for f in faults:
        print(f)
    print("%d files, %d faults" % (len(files), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))

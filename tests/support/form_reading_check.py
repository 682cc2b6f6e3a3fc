#!/usr/bin/env python3
"""The stand-in services' form reader against the email parser it stands in
for: over the forms both clients send and their edge cases, cut short at
every byte and spoilt at random, each body must give the same part (or the
same error) both ways, and the clients' own forms must take the short way.

Exits 0 when every body agrees; prints each one that does not.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from form_reading import UNSURE, FormPart  # noqa: E402

# The cloud service takes the first part named "data"; the drive relay only
# one that also has the file name and type both clients send.
READERS = {
    "cloud": FormPart(lambda p: p.get_param("name", header="content-disposition") == "data"),
    "relay": FormPart(lambda p: p.get_param("name", header="content-disposition") == "data"
                      and p.get_filename() == "data" and p.get_content_type() == "application/octet-stream"),
}

OURS = b"-" * 25 + b"123456789"
CURL = b"-" * 24 + b"f3a9c0d1e2b4a5c6"
# Boundaries with the Content-Type value that names each.
BOUNDARIES = [(OURS, b"multipart/form-data; boundary=" + OURS),
              (CURL, b"multipart/form-data; boundary=" + CURL),
              (b"b", b"multipart/form-data; boundary=b"),
              (b"a:b", b'multipart/form-data; boundary="a:b"')]
# Content-Type values, the boundary in place of {}.
TYPES = [b"multipart/form-data; boundary={}", b'multipart/form-data; boundary="{}"',
         b"multipart/form-data; boundary={}; charset=utf-8", b"multipart/mixed; boundary={}",
         b"Multipart/Form-Data; Boundary={}", b"application/json"]
CLIENT_FIELDS = b'Content-Disposition: form-data; name="data"; filename="data"\r\nContent-Type: application/octet-stream'
FIELDS = [
    CLIENT_FIELDS,
    b'Content-Disposition: form-data; name="data"',
    b"Content-Disposition: form-data; name=data; filename=data\r\ncontent-type: application/octet-stream",
    b'Content-Disposition: form-data; name="other"\r\nContent-Type: application/octet-stream',
    CLIENT_FIELDS + b"\r\nContent-Transfer-Encoding: base64",
    CLIENT_FIELDS + b"\r\nContent-Transfer-Encoding: quoted-printable",
    CLIENT_FIELDS + b"\r\nContent-Transfer-Encoding: binary",
    b'Content-Disposition: form-data; name="data"\r\nContent-Type: multipart/mixed; boundary=b',
    b'Content-Disposition: form-data; name="data"\r\nContent-Type: message/rfc822',
    b'Content-Disposition: form-data; name="data"\r\nContent-Type: text/plain; charset=latin-1',
    b'Content-Disposition: form-data;\r\n name="data"; filename="data"\r\nContent-Type: application/octet-stream',
    b'Content-Disposition: form-data; name="data"\nContent-Type: application/octet-stream',
    b'Content-Disposition: form-data; name="data"\r\nX-Note no colon',
    b'Content-Disposition: form-data; name="data"\r\n--{}',
    b'--{}\r\nContent-Disposition: form-data; name="data"',
    b'Content-Disposition: form-data; name="data\xe9"',
    b"",
]
DATA = [b"", b"x", b'{"a": 1}', b"\r\n", b"\r", b"\n", b"a\r\n\r\nb", b"x\r\n--{}y", b"x\n--{}\r\n",
        b"x\r--{}\r\n", b"x\r\n--{} \r\ny", b"x\r\n--{}--y", b"x--{}\r\n", bytes(range(256)),
        b"x\r\n--{}\r\n"]
TAILS = [b"\r\n--{}--\r\n", b"\r\n--{}--", b"\r\n--{}\r\n", b"", b"\r\n", b"\r\n--{}--\r\nafter",
         b'\r\n--{}\r\nContent-Disposition: form-data; name="data"\r\n\r\nsecond\r\n--{}--\r\n',
         b"\n--{}--\n", b"\r\n--{}  \r\n", b"\r\n--{}x\r\n"]
# Before the first part: none, a preamble, the delimiter twice, space or
# other bytes after it.
OPENINGS = [b"--{}\r\n", b"preamble\r\n--{}\r\n", b"--{}\r\n--{}\r\n", b"--{} \r\n", b"--{}\n", b"--{}xx"]


def fill(text, boundary):
    return text.replace(b"{}", boundary)


def form(boundary, fields, data, tail=TAILS[0], opening=OPENINGS[0]):
    return fill(opening + fields + b"\r\n\r\n" + data + tail, boundary)


def outcome(read, head, raw):
    try:
        return read(head, raw)
    except Exception as error:  # an error must be the same one both ways
        return repr(error)


def bodies():
    """(Content-Type value, body) pairs."""
    for boundary, ctype in BOUNDARIES:
        for value in TYPES:
            yield fill(value, boundary), form(boundary, CLIENT_FIELDS, b"data")
        for opening in OPENINGS:
            yield ctype, form(boundary, CLIENT_FIELDS, b"x", opening=opening)
        # Each pair of the fields, the data and the end.
        for fields in FIELDS:
            for data in DATA:
                yield ctype, form(boundary, fill(fields, boundary), data)
            for tail in TAILS:
                yield ctype, form(boundary, fill(fields, boundary), b"x\r\ny", tail)
        for data in DATA:
            for tail in TAILS:
                yield ctype, form(boundary, CLIENT_FIELDS, data, tail)
    # Cut short at every byte.
    whole = form(b"b", CLIENT_FIELDS, b"one\r\ntwo") + form(b"b", FIELDS[1], b"x", opening=b"")
    for n in range(len(whole) + 1):
        yield b"multipart/form-data; boundary=b", whole[:n]
    # Spoilt at random with the bytes that matter to the line reader.
    rng = random.Random(7)
    pieces = [b"\r", b"\n", b"\r\n", b"-", b"--", b"--b", b"\r\n--b", b" ", b":", b"\r\n\r\n"]
    for _ in range(1500):
        raw = bytearray(form(b"b", CLIENT_FIELDS, bytes(rng.randrange(256) for _ in range(rng.randrange(12)))))
        for _ in range(rng.randrange(1, 4)):
            at = rng.randrange(len(raw) + 1)
            if rng.random() < 0.3:
                del raw[at:at + rng.randrange(1, 4)]
            else:
                raw[at:at] = rng.choice(pieces)
        yield b"multipart/form-data; boundary=b", bytes(raw)


def main():
    failures = 0
    checked = 0
    short = {name: 0 for name in READERS}
    for ctype, raw in bodies():
        head = b"Content-Type: " + ctype + b"\r\n\r\n"
        for name, reader in READERS.items():
            checked += 1
            # Any other shape goes to the email parser itself.
            new = outcome(reader.first_part, head, raw)
            if new is UNSURE:
                continue
            short[name] += 1
            old = outcome(reader.parsed, head, raw)
            if old != new:
                failures += 1
                print("%s reads differently: %r %r\n  email parser %r\n  form reader  %r"
                      % (name, ctype, raw[:300], old if not isinstance(old, bytes) else old[:80],
                         new if not isinstance(new, bytes) else new[:80]))
    # The clients' own forms, a megabyte chunk as the uploads send it.
    chunk = bytes((k * 31) % 253 for k in range(1048578))
    for boundary in (OURS, CURL):
        head = b"Content-Type: multipart/form-data; boundary=" + boundary + b"\r\n\r\n"
        raw = form(boundary, CLIENT_FIELDS, chunk)
        for name, reader in READERS.items():
            checked += 1
            if reader.first_part(head, raw) != chunk or reader.parsed(head, raw) != chunk:
                failures += 1
                print("%s does not read the client form of boundary %r the short way" % (name, boundary))
    print("%d readings, %d differ; the short way taken %s" % (checked, failures, short))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

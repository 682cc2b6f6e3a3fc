"""Waits until the program's window shows a look: a few pixels of given
colours, the same in two screenshots in a row.

    window_look.py WINDOW PROBE...

A probe "x,y=RRGGBB" must show that colour, "x,y!RRGGBB" must not. A frame
still being drawn, or one the program shows while it is busy, fails some
probe, so a script that waits on a look never judges a passing frame.
Exits 1, naming the colours seen, when the look did not come within
RAVOLIN_E2E_WAIT seconds (60 by default).
"""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import pixel  # noqa: E402


def parse(texts):
    out = []
    for probe in texts:
        sep = "=" if "=" in probe else "!"
        where, colour = probe.split(sep)
        x, y = map(int, where.split(","))
        rgb = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        out.append((x, y, sep == "=", rgb))
    return out


def grab(window):
    data = subprocess.run(["timeout", "10", "xwd", "-id", window, "-silent"], capture_output=True).stdout
    if len(data) < 100:
        return None
    h = struct.unpack(">25I", data[:100])
    return h[4], h[5], h[12], data[h[0] + h[19] * 12:]


def seen(img, probes):
    return [pixel(img, x, y) if x < img[0] and y < img[1] else None for x, y, _, _ in probes]


def holds(img, probes):
    if img is None:
        return False
    return all((c == want) == equal for c, (_, _, equal, want) in zip(seen(img, probes), probes))


def main():
    window, probes = sys.argv[1], parse(sys.argv[2:])
    deadline = time.monotonic() + float(os.environ.get("RAVOLIN_E2E_WAIT", "60"))
    img, before = None, False
    while time.monotonic() < deadline:
        img = grab(window)
        now = holds(img, probes)
        if now and before:
            return 0
        before = now
        time.sleep(0.05)
    colours = seen(img, probes) if img else []
    print("look not shown; seen %s" % " ".join(
        "%d,%d=%02x%02x%02x" % ((p[0], p[1]) + c) for p, c in zip(probes, colours) if c))
    return 1


sys.exit(main())

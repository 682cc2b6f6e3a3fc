"""Waiting for a look in the program's window: a few pixels of given colours,
the same in two screenshots in a row, so a frame still being drawn, a row
still pressed or a pop-up still coming never passes. Every wait gives up
after RAVOLIN_E2E_WAIT seconds (60 by default); every call to xwd or xdotool
is bounded."""
import os
import struct
import subprocess
import time

from xwd import pixel


def probe(text, colour_of):
    """"x,y=C" must show colour C, "x,y!C" must not; colour_of reads C."""
    sep = "=" if "=" in text else "!"
    where, colour = text.split(sep)
    x, y = map(int, where.split(","))
    return x, y, sep == "=", colour_of(colour)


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


def wait(window, probes):
    """None once the look held twice in a row; otherwise the colours seen."""
    deadline = time.monotonic() + float(os.environ.get("RAVOLIN_E2E_WAIT", "60"))
    img, before = None, False
    while time.monotonic() < deadline:
        img = grab(window)
        now = holds(img, probes)
        if now and before:
            return None
        before = now
        time.sleep(0.05)
    colours = seen(img, probes) if img else []
    return " ".join("%d,%d=%02x%02x%02x" % ((p[0], p[1]) + c) for p, c in zip(probes, colours) if c)


def panel_main(argv, looks, colours):
    """WINDOW LOOK [X Y]: waits for a named panel look, then clicks into it."""
    window, look = argv[1], argv[2]
    probes = [probe(p, colours.__getitem__) for p in looks[look].split()]
    missed = wait(window, probes)
    if missed is not None:
        print("FAIL: the %s panel did not show; seen %s" % (look, missed))
        return 1
    if len(argv) >= 5:
        subprocess.run(["timeout", "10", "xdotool", "mousemove", "--window", window, argv[3], argv[4],
                        "click", "1"])
    return 0

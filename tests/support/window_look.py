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
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import looks  # noqa: E402


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def main():
    window = sys.argv[1]
    missed = looks.wait(window, [looks.probe(p, hex_colour) for p in sys.argv[2:]])
    if missed is not None:
        print("look not shown; seen %s" % missed)
        return 1
    return 0


sys.exit(main())

#!/usr/bin/env python3
"""The CoGo point survey driven in the program's window (1000x700, base unit
70 pixels): the CoGo set, its Baseline tool, two map clicks (the second opens
the survey panel), the method chooser's "Rectangular survey", then the two
value lists typed on the value editor. Add is left to the caller.

Usage: survey_steps.py WINDOW FIRST_LIST SECOND_LIST; exit status 0 when
every step changed the window as expected.
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_text import read
from window_steps import WAIT, WindowSteps

w = WindowSteps(sys.argv[1])


def shows(*boxes):
    """Waits until, in two looks in a row, each (box, word, invert, wanted)
    reads word, or does not when not wanted."""
    seen = 0
    deadline = time.monotonic() + WAIT
    with tempfile.NamedTemporaryFile(suffix=".xwd") as shot:
        while seen < 2 and time.monotonic() < deadline:
            data = w.grab()
            if data:
                shot.seek(0)
                shot.truncate()
                shot.write(data)
                shot.flush()
                texts = ["".join(read(shot.name, box, invert=invert).split()).lower()
                         for box, _, invert, _ in boxes]
                hit = all((word in text) == wanted
                          for text, (_, word, _, wanted) in zip(texts, boxes))
                seen = seen + 1 if hit else 0
            time.sleep(0.05)
    return seen >= 2


# The start-up load holds the window busy behind its progress card, which
# may still show over a drawn map and menu: a key or tap then is dropped.
# (A cloud sync's card may stay: it does not hold the window. The first
# letter of "Loading" is often misread.)
# The menu stands over the map: Escape hides it, and the tool bar moves
# left, bringing the CoGo set to the place it is tapped at.
if not shows(((0, 70, 280, 140), "projects", True, True),
             ((282, 75, 772, 160), "oading", False, False)):
    print("FAIL: the menu does not show, or the start-up progress card stays")
    sys.exit(1)
w.key("Escape")
if not shows(((490, 45, 560, 70), "cogo", True, True)):
    print("FAIL: Escape did not hide the menu")
    sys.exit(1)
w.last = w.digest()
steps = [
    (lambda: w.click(525, 35), "CoGo set chosen"),
    # Pressed already as the set's tool: the click keeps it.
    (lambda: w.click(245, 665), "Baseline tool", False),
    (lambda: w.click(200, 150), "baseline point A"),
    (lambda: w.click(400, 150), "baseline point B: the survey panel"),
    (lambda: w.click(860, 118), "method chooser"),
    (lambda: w.click(450, 303), "Rectangular survey chosen"),
    (lambda: w.click(860, 175), "value editor of the first list"),
    (lambda: w.type_list(sys.argv[2]), "first list"),
    (lambda: w.click(860, 245), "value editor of the second list"),
    (lambda: w.type_list(sys.argv[3]), "second list: the points drawn"),
]
for act, what, *changes in steps:
    w.step(act, what, not changes or changes[0])
sys.exit(0 if w.ok else 1)

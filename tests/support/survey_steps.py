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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_steps import WindowSteps

w = WindowSteps(sys.argv[1])
steps = [
    (lambda: w.key("Escape"), "menu hidden"),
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
# The start-up may still be drawing: wait for a still window first.
w.wait_still()
for act, what, *changes in steps:
    w.step(act, what, not changes or changes[0])
sys.exit(0 if w.ok else 1)

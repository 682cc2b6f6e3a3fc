"""Answers the media refresh question with Cancel (or OK), as a user would.

    media_question.py WINDOW [ok]
    media_question.py --route     exits 0 only when the machine has a default route

A program that opens a project synchronised with the cloud asks whether its
media files are refreshed: a card of eight by two base units in the middle
of the window, the title row over OK and Cancel. This waits for that look
(twice in a row), clicks Cancel, and waits until the card is gone; a click
the busy program dropped is repeated every 3 seconds. The program asks only
while the machine has a default route, so without one nothing is waited
for. Every wait ends after RAVOLIN_E2E_WAIT seconds (60 by default)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import looks  # noqa: E402

CARD = (0x24, 0x48, 0x24)
ICON = (0xFF, 0xFF, 0xFF)


def default_route(table="/proc/net/route"):
    try:
        with open(table) as f:
            rows = f.read().splitlines()[1:]
    except OSError:
        return False
    return any(len(r.split()) > 1 and r.split()[1] == "00000000" for r in rows)


def geometry(window):
    out = subprocess.run(["timeout", "10", "xdotool", "getwindowgeometry", window],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "Geometry:" in line:
            w, h = line.split()[-1].split("x")
            return int(w), int(h)
    return None


def question_probes(w, h):
    base = min(70, min(w, h) // 5)
    cx, cy = w // 2, h // 2

    def at(dx, dy):
        return cx + dx * base // 70, cy + dy * base // 70

    # The blank ends of the title row and of both buttons, and the middle of
    # Cancel's cross.
    spots = [(at(250, -40), CARD), (at(250, 35), CARD), (at(-35, 35), CARD), (at(25, 24), ICON)]
    return [(x, y, True, colour) for (x, y), colour in spots], at(140, 35), at(-140, 35)


def main():
    window = sys.argv[1]
    if window == "--route":
        return 0 if default_route() else 1
    if not default_route():
        return 0
    size = geometry(window)
    if not size:
        print("FAIL: the window's size is unknown")
        return 1
    probes, cancel, ok = question_probes(*size)
    if sys.argv[2:] == ["ok"]:
        cancel = ok
    missed = looks.wait(window, probes)
    if missed is not None:
        print("FAIL: the media refresh question did not show; seen %s" % missed)
        return 1
    deadline = time.monotonic() + float(os.environ.get("RAVOLIN_E2E_WAIT", "60"))
    gone_once = False
    while time.monotonic() < deadline:
        subprocess.run(["timeout", "10", "xdotool", "mousemove", "--window", window, str(cancel[0]),
                        str(cancel[1]), "click", "1"])
        again = time.monotonic() + 3
        while time.monotonic() < min(again, deadline):
            gone = not looks.holds(looks.grab(window), probes)
            if gone and gone_once:
                return 0
            gone_once = gone
            time.sleep(0.05)
    print("FAIL: the answer did not close the media refresh question")
    return 1


sys.exit(main())

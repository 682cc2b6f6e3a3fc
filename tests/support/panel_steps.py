"""Clicks through the running program's left panel, one step at a time.

    panel_steps.py WINDOW SETTINGS "x,y,what[,closes];..."

Each step clicks at (x, y) and waits until the left panel (the 280 pixels
at the window's left edge) changed and settled, or the whole window for a
step marked "window" (a pop-up over the map); a step marked "closes"
closes a settings panel by its header and must write the settings file
again (it is removed before the click). Exits 1 when a step did nothing.
"""
import os, subprocess, sys, time

from xgrab import WindowGrab

window, settings = sys.argv[1], sys.argv[2]
# Looks through one X connection: an xwd process a look took about 35 ms,
# and a step takes several looks.
grab = WindowGrab(window)


def left_digest(width=280):
    return grab.digest(width)


ok = True
for step in sys.argv[3].split(";"):
    x, y, what, *flags = step.split(",")
    closes = "closes" in flags
    width = 1 << 20 if "window" in flags else 280
    if closes and os.path.exists(settings):
        os.remove(settings)
    last = left_digest(width)
    subprocess.run(["xdotool", "mousemove", "--window", window, x, y, "click", "1"])
    now = last
    # Only a step that did nothing waits this long; a loaded machine may
    # take seconds to draw.
    deadline = time.monotonic() + 30
    while now == last and time.monotonic() < deadline:
        time.sleep(0.03)
        now = left_digest(width)
    if now == last:
        print("FAIL: %s: the left panel did not change" % what)
        ok = False
    # A pressed look may come first, and a starved program may show it for a
    # while before the panel it opens: wait until three looks agree.
    same = 0
    for _ in range(40):
        time.sleep(0.1)
        again = left_digest(width)
        same = same + 1 if again == now else 0
        if same == 2:
            break
        now = again
    if closes:
        deadline = time.monotonic() + 30
        while not os.path.exists(settings) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(settings):
            print("FAIL: %s: closing did not write the settings" % what)
            ok = False
sys.exit(0 if ok else 1)

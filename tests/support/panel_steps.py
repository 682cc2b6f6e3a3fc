"""Clicks through the running program's left panel, one step at a time.

    panel_steps.py WINDOW SETTINGS "x,y,what[,closes][,page=TITLE];..."

Each step clicks at (x, y) and waits until the left panel (the 280 pixels
at the window's left edge) changed and settled, or the whole window for a
step marked "window" (a pop-up over the map); a step marked "closes"
closes a settings panel by its header and must write the settings file
again (it is removed before the click). A step marked "page=TITLE" must
bring the left panel whose header reads TITLE. Exits 1 when a step did
nothing; a step that brought another page ends the steps at once, as the
clicks after it would land on that page.
"""
import os, re, subprocess, sys, time

from screen_text import read
from xgrab import WindowGrab

window, settings = sys.argv[1], sys.argv[2]
# Looks through one X connection: an xwd process a look took about 35 ms,
# and a step takes several looks.
grab = WindowGrab(window)


def left_digest(width=280):
    return grab.digest(width)


def header():
    """The left panel's title, letters and digits only, lower case; empty
    while the splash hides the panel."""
    image = grab.image(280)
    if not image:
        return ""
    return re.sub(r"[^0-9a-z]", "", read(image, (40, 0, 250, 45), invert=True).lower())


def wait_header(done, seconds):
    deadline = time.monotonic() + seconds
    got = header()
    while not done(got) and time.monotonic() < deadline:
        time.sleep(0.1)
        got = header()
    return got


ok = True
for step in sys.argv[3].split(";"):
    x, y, what, *flags = step.split(",")
    closes = "closes" in flags
    width = 1 << 20 if "window" in flags else 280
    page = next((re.sub(r"[^0-9a-z]", "", f[5:].lower()) for f in flags if f.startswith("page=")), None)
    if page and not wait_header(bool, 60):
        print("FAIL: %s: no panel to press" % what)
        sys.exit(1)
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
    if page:
        # Read again for a while: tesseract may misread one frame.
        got = wait_header(lambda text: page in text, 10)
        if page not in got:
            print("FAIL: %s: the panel reads %r, not %r" % (what, got, page))
            sys.exit(1)
sys.exit(0 if ok else 1)

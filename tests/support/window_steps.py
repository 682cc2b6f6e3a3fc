"""Steps on a program's X window for the end-to-end scripts: a click, a drag
or a key, then a wait until the window has changed and is still again (the
program handles the events in order, so a step may find the last one's
drawing still under way)."""
import os
import subprocess
import time

from xgrab import WindowGrab

# How long a step waits for its effect: room for a loaded machine.
WAIT = float(os.environ.get("RAVOLIN_E2E_WAIT", "60"))


class WindowSteps:
    def __init__(self, window):
        self.window = window
        self.ok = True
        self.looks = WindowGrab(window)
        self.last = self.digest()

    def grab(self):
        """The window's xwd screenshot, or None."""
        data = subprocess.run(["xwd", "-id", self.window, "-silent"], capture_output=True).stdout
        return data if len(data) > 100 else None

    def digest(self):
        # Straight from the X server: the waits take many looks.
        return self.looks.digest()

    def wait_still(self, looks=20, pause=0.15):
        """Waits until two looks in a row see the same window."""
        for _ in range(looks):
            time.sleep(pause)
            now = self.digest()
            if now == self.last:
                break
            self.last = now

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1"])

    def drag(self, x0, y0, x1, y1, moves=5):
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x0), str(y0), "mousedown", "1"])
        for k in range(1, moves + 1):
            subprocess.run(["xdotool", "mousemove", "--window", self.window,
                            str(x0 + (x1 - x0) * k // moves), str(y0 + (y1 - y0) * k // moves)])
            time.sleep(0.05)
        subprocess.run(["xdotool", "mouseup", "1"])

    def key(self, name):
        subprocess.run(["xdotool", "key", "--window", self.window, name])

    def type_list(self, text):
        subprocess.run(["xdotool", "type", "--delay", "40", text])
        subprocess.run(["xdotool", "key", "Return"])

    def step(self, act, what, changes=True, still=False):
        """Runs act; with changes, waits (WAIT seconds at most) for the
        window to change, else fails the step; with still, also for it to
        settle."""
        act()
        if not changes:
            time.sleep(0.2)
            self.last = self.digest()
            return True
        now = self.last
        deadline = time.monotonic() + WAIT
        while now == self.last and time.monotonic() < deadline:
            time.sleep(0.03)
            now = self.digest()
        if now == self.last:
            print("FAIL: %s: the window did not change" % what)
            self.ok = False
            return False
        self.last = now
        if still:
            self.wait_still(pause=0.1)
        return True

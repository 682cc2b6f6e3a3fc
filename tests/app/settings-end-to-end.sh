#!/usr/bin/env bash
# The settings in the running program, in a real X server: the menu's
# "Settings" entry opens the settings menu; "Map" opens its sub-panel, whose
# close writes the settings file; "GNSS" opens the three-page panel, "NTRIP"
# shows its page, the board-type chooser takes "TRIMBLE", and closing the
# panel writes it to the settings file. Every step must change the left panel.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

xvfb_start
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"

app_start "$program"
app_window
app_wait_settings
sleep 0.3

# The steps, in one python process: click, wait until the left panel (the
# 280 pixels at the window's left edge) changed and settled; a close by the
# header must write the settings file again.
$python - "$window" "$settings" <<'PY' || fail "the settings steps"
import hashlib, os, struct, subprocess, sys, time
window, settings = sys.argv[1], sys.argv[2]

def left_digest():
    data = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True).stdout
    if len(data) < 100:
        return None
    h = struct.unpack(">25I", data[:100])
    pixels = data[h[0] + h[19] * 12:]
    line = h[12]  # bytes per line
    return hashlib.md5(b"".join(pixels[y * line:y * line + 280 * 4] for y in range(h[5]))).hexdigest()

last = left_digest()
ok = True
steps = [
    (140, 455, "Settings entry", False),
    (140, 175, "Map sub-panel", False),
    (60, 25, "Map sub-panel closed", True),
    (140, 385, "GNSS panel", False),
    (232, 105, "NTRIP page", False),
    (258, 607, "board type chooser", False),
    (670, 220, "TRIMBLE chosen", False),
    (60, 25, "GNSS panel closed", True),
]
for x, y, what, closes in steps:
    if closes and os.path.exists(settings):
        os.remove(settings)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"])
    now = last
    deadline = time.monotonic() + 2
    while now == last and time.monotonic() < deadline:
        time.sleep(0.03)
        now = left_digest()
    if now == last:
        print("FAIL: %s: the left panel did not change" % what)
        ok = False
    # A pressed look may come first: wait until two looks agree.
    for _ in range(20):
        time.sleep(0.05)
        again = left_digest()
        if again == now:
            break
        now = again
    last = now
    if closes:
        for _ in range(40):
            if os.path.exists(settings):
                break
            time.sleep(0.05)
        if not os.path.exists(settings):
            print("FAIL: %s: closing did not write the settings" % what)
            ok = False
sys.exit(0 if ok else 1)
PY
grep -q "boardType=TRIMBLE" "$settings" 2> /dev/null || fail "the board type was not stored"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

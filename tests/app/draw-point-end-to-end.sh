#!/usr/bin/env bash
# Draw -> Point in the running program, built without the editing commands,
# in a real X server: the Draw set on the tool-set bar, the sample project's
# point layer "Trees" as its layer (Point is the set's tool), then a click on
# the map. The point's command has no owner, so the program
# says "not available" (the pop-up, and a line in the general log) and
# saves nothing; a second click reaches the tool again, and says so again.
# The sample project's files stay as they were. The window is 1000x700,
# where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start

mkdir -p "$RAVOLIN_DATA_ROOT"
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 700\n' > "$RAVOLIN_DATA_ROOT/config.ini"
app_start "$program"
app_window
app_wait_settings || fail "no settings file"
project="$RAVOLIN_DATA_ROOT/SampleProject"
log="$RAVOLIN_DATA_ROOT/rvLog.txt"
sums() { (cd "$project" && md5sum $(ls | grep -v '\.rvp$' | sort)); }
notes() { grep -c "^Not available - Tool command 126" "$log" 2> /dev/null; }

# Each step acts and waits until the window changed (the program handles the
# events in order); a still window first, as the start-up may still draw.
$python - "$window" <<'PY' || fail "the steps to Draw -> Point"
import hashlib, subprocess, sys, time
window = sys.argv[1]

def digest():
    data = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True).stdout
    return hashlib.md5(data).hexdigest() if len(data) > 100 else None

last = digest()
for _ in range(20):
    time.sleep(0.15)
    now = digest()
    if now == last:
        break
    last = now
ok = True
def click(x, y):
    return ["mousemove", "--window", window, str(x), str(y), "click", "1"]

for act, what in [(["key", "--window", window, "Escape"], "menu hidden"),
                  (click(385, 35), "Draw set chosen"),
                  (click(65, 665), "draw layer picker"),
                  (click(500, 170), "Trees chosen: Point is the tool")]:
    subprocess.run(["xdotool"] + act)
    deadline = time.monotonic() + 3
    now = last
    while now == last and time.monotonic() < deadline:
        time.sleep(0.03)
        now = digest()
    if now == last:
        print("FAIL: %s: the window did not change" % what)
        ok = False
    last = now
sys.exit(0 if ok else 1)
PY
sums > "$scratch/before.txt"
shot before

wait_notes() {
  for _ in $(seq 160); do [ "$(notes)" = "$1" ] && return 0; sleep 0.05; done
  return 1
}
xdotool mousemove --window "$window" 450 300 click 1
wait_notes 1 || fail "the first point click did not say the command is not available"
shot popup
# The pop-up: a card across the top of the map that was not there before.
$python - "$(dirname "$xwd_py")" "$scratch" <<'PY' || fail "no pop-up over the map"
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
before, after = load(sys.argv[2] + "/before.xwd"), load(sys.argv[2] + "/popup.xwd")
changed = sum(pixel(before, x, y) != pixel(after, x, y) for y in range(80, 130, 5) for x in range(240, 760, 10))
sys.exit(0 if changed > 200 else 1)
PY
xdotool mousemove --window "$window" 600 400 click 1
wait_notes 2 || fail "the next click did not reach the tool"
sums > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || fail "a file of the project changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; cat "$log" 2> /dev/null | tail -n 5; }
app_stop
exit $status

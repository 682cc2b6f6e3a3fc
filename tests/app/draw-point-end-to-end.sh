#!/usr/bin/env bash
# Draw -> Point in the running program, built without the editing commands,
# in a real X server: the Draw set on the tool-set bar (Point is its tool),
# then a click on the map. The point's command has no owner, so the program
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
for act, what in [(["key", "--window", window, "Escape"], "menu hidden"),
                  (["mousemove", "--window", window, "385", "35", "click", "1"], "Draw set chosen")]:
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

wait_notes() {
  for _ in $(seq 160); do [ "$(notes)" = "$1" ] && return 0; sleep 0.05; done
  return 1
}
xdotool mousemove --window "$window" 450 300 click 1
wait_notes 1 || fail "the first point click did not say the command is not available"
shot popup
# The pop-up: a card at the top of the map that was not there before.
xdotool mousemove --window "$window" 600 400 click 1
wait_notes 2 || fail "the next click did not reach the tool"
sums > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || fail "a file of the project changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; cat "$log" 2> /dev/null | tail -n 5; }
app_stop
exit $status

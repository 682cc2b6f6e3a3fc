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
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
act_and_wait "Draw set chosen" click 385 35
act_and_wait "draw layer picker" click 65 665
act_and_wait "Trees chosen: Point is the tool" click 500 170
sums > "$scratch/before.txt"
shot before

wait_notes() {
  for _ in $(seq 160); do [ "$(notes)" = "$1" ] && return 0; sleep 0.05; done
  return 1
}
click 450 300
wait_notes 1 || fail "the first point click did not say the command is not available"
window_still
shot popup
# The pop-up: a card across the top of the map that was not there before.
$python - "$(dirname "$xwd_py")" "$scratch" <<'PY' || fail "no pop-up over the map"
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
before, after = load(sys.argv[2] + "/before.xwd"), load(sys.argv[2] + "/popup.xwd")
changed = sum(pixel(before, x, y) != pixel(after, x, y) for y in range(80, 130, 5) for x in range(240, 760, 10))
sys.exit(0 if changed > 200 else 1)
PY
click 600 400
wait_notes 2 || fail "the next click did not reach the tool"
sums > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || fail "a file of the project changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; cat "$log" 2> /dev/null | tail -n 5; }
app_stop
exit $status

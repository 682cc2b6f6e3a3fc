#!/usr/bin/env bash
# Stakeout -> Input in the running program, in a real X server: on the
# sample project, the Stakeout set's Input opens the target panel; east and
# north typed with real keys (50 m east of the view's centre) and its OK set
# the target, whose mark shows on the map there and nowhere else; the
# project's files stay as they were. The window is 1000x700, where the base
# unit is 70 pixels and the map shows 1 m a pixel about (500, 350).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start
window_place 1000 700
app_open "$program"
project="$RAVOLIN_DATA_ROOT/SampleProject"
sums() { (cd "$project" && md5sum $(ls | grep -v '\.rvp$' | sort)); }

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the Stakeout set" 455 35
sums > "$scratch/before.txt"
shot before
click "the target panel" 455 665
click "the East editor" 500 175
xdotool key --window "$window" ctrl+a
keys "the typed east" 547131.4
enter "east taken"
click "the North editor" 500 245
xdotool key --window "$window" ctrl+a
keys "the typed north" 5264286.7
enter "north taken"
click "the panel's OK: the target set" 645 95
shot after
$python - "$(dirname "$xwd_py")" "$scratch" <<'PY' || fail "no target mark at the typed place"
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
before, after = load(sys.argv[2] + "/before.xwd"), load(sys.argv[2] + "/after.xwd")
def changed(x0, x1, y0, y1):
    return sum(pixel(before, x, y) != pixel(after, x, y) for y in range(y0, y1) for x in range(x0, x1))
near = changed(530, 571, 330, 371)
far = changed(150, 250, 450, 550)
if near < 40 or far > 0:
    print("changed near", near, "far", far, file=sys.stderr)
sys.exit(0 if near >= 40 and far == 0 else 1)
PY
sums > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || fail "a file of the project changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

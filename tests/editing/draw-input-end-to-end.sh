#!/usr/bin/env bash
# Draw -> Input in the running program, in a real X server: the Draw set with
# the sample project's point layer "Trees" (Point is the tool), the Input
# command opens the coordinate panel; east and north typed with real keys,
# its OK takes the point and opens the new record's list, whose save square
# saves it: ogrinfo reads the typed point (the layer keeps millimetres) and
# every old record as it was. The window is 1000x700 (base unit 70 pixels).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start
window_place 1000 700
app_open "$program"
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
ogrinfo -al -q "$layer" > "$scratch/before.txt"

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the Draw set" 385 35
click "the draw layer picker" 65 665
click "Trees chosen: Point is the tool" 500 170
click "the coordinate panel" 315 665
click "the East editor" 500 175
xdotool key --window "$window" ctrl+a
keys "the typed east" 547050.125
enter "east taken"
click "the North editor" 500 245
xdotool key --window "$window" ctrl+a
keys "the typed north" 5264300.5
enter "north taken"
shot typed
click "the panel's OK: the record list" 645 95
click "saved" 970 35
points() { ogrinfo -al -q "$layer" | grep -c "POINT ("; }
old=$(grep -c "POINT (" "$scratch/before.txt")
until_done eval '[ "$(points)" = $((old + 1)) ]' || fail "the typed point was not saved"
ogrinfo -al -q "$layer" > "$scratch/after.txt"
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the saved point is not the typed one, or old records changed"
import re, sys
def points(path):
    return [(float(m.group(1)), float(m.group(2)))
            for m in re.finditer(r"POINT \(([-0-9.e]+) ([-0-9.e]+)", open(path).read())]
before, after = points(sys.argv[1]), points(sys.argv[2])
same = len(after) == len(before) + 1 and all(
    abs(a[0] - b[0]) <= 0.0005 and abs(a[1] - b[1]) <= 0.0005 for a, b in zip(before, after))
x, y = after[-1] if after else (0, 0)
ok = same and abs(x - 547050.125) <= 1e-6 and abs(y - 5264300.5) <= 1e-6
if not ok:
    print(after[-1:], file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

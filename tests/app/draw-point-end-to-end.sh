#!/usr/bin/env bash
# Draw -> Point in the running program, in a real X server: the Draw set on
# the tool-set bar, the sample project's point layer "Trees" as its layer
# (Point is the set's tool), a tap on the map opens the new record's list,
# and the header's save square saves it. Two taps, each saved: ogrinfo
# reads two new points whose offset on the map matches the taps' offset on
# the screen (one scale both ways, north up), and every old record as it
# was. The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start

window_place 1000 700
app_open "$program"
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
log="$RAVOLIN_DATA_ROOT/rvLog.txt"
ogrinfo -al -q "$layer" > "$scratch/before.txt"

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "Draw set chosen" 385 35
click "draw layer picker" 65 665
click "Trees chosen: Point is the tool" 500 170
shot before

points() { ogrinfo -al -q "$layer" | grep -c "POINT ("; }
wait_points() { until_done eval '[ "$(points)" = '"$1"' ]'; }
old=$(points)
click "the first point and its record list" 120 140
shot list
click "saved" 970 35
wait_points $((old + 1)) || fail "the first point was not saved"
click "the second point and its record list" 320 240
click "saved again" 970 35
wait_points $((old + 2)) || fail "the second point was not saved"
ogrinfo -al -q "$layer" > "$scratch/after.txt"

$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the saved points are not where the taps were, or old records changed"
import re, sys
def points(path):
    return [(float(m.group(1)), float(m.group(2)))
            for m in re.finditer(r"POINT \(([-0-9.e]+) ([-0-9.e]+)", open(path).read())]
before, after = points(sys.argv[1]), points(sys.argv[2])
# The layer keeps coordinates to the millimetre.
same = all(abs(a[0] - b[0]) <= 0.0005 and abs(a[1] - b[1]) <= 0.0005 for a, b in zip(before, after))
if not same or len(after) != len(before) + 2:
    print("old records changed or count wrong", before, after, file=sys.stderr)
    sys.exit(1)
(ax, ay), (bx, by) = after[-2:]
# The taps were 200 px right and 100 px down apart, in empty places.
sx, sy = (bx - ax) / 200.0, (ay - by) / 100.0
ok = sx > 0 and sy > 0 and abs(sx - sy) <= 0.01 * sx
if not ok:
    print("offsets", after[-2:], file=sys.stderr)
sys.exit(0 if ok else 1)
PY
grep -q "^Not available - Tool command 126" "$log" 2> /dev/null && fail "the point command said not available"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$log" 2> /dev/null; }
app_stop
exit $status

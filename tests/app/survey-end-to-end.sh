#!/usr/bin/env bash
# The point survey in the running program, in a real X server: the CoGo set
# on the tool-set bar, its Baseline tool, two map clicks (the second opens
# the survey panel), the method chooser's "Rectangular survey", the two lists
# typed on the value editor, then Add. The sample project's point layer
# "Trees" is the CoGo layer: the shapefile read back with ogrinfo holds the
# two new points, 30 and 60 m along the baseline, 5 m left and right of it.
# The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start

window_place 1000 700
app_open "$program"
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
points() { ogrinfo -ro -al "$layer" 2> /dev/null | sed -n 's/^ *POINT (\([^ ]*\) \([^)]*\))$/\1 \2/p'; }
# The points before, read while the steps run.
points > "$scratch/before.txt" &
before_pid=$!

# Input waits for the start-up load, which ends before the first map frame:
# the sample raster's pond (120, 160, 200) shows once the project is drawn.
cat > "$scratch/pond.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[2])
from xwd import load, count
sys.exit(0 if count(load(sys.argv[1]), (120, 160, 200)) >= 50 else 1)
PY
pond_shows() {
  xwd -id "$window" -silent > "$scratch/pond.xwd" 2> /dev/null && $python "$scratch/pond.py" "$scratch/pond.xwd" "$(dirname "$xwd_py")"
}
until_done pond_shows || fail "the sample project was not drawn"

# Each step clicks (or types) and waits until the window changed.
$python "$(dirname "$xwd_py")/survey_steps.py" "$window" "30 60" "5 -5" || fail "the survey steps"
wait $before_pid
[ -s "$scratch/before.txt" ] || fail "the sample layer has no point"
xdotool mousemove --window "$window" 860 660 click 1
stored() {
  points > "$scratch/after.txt"
  [ "$(wc -l < "$scratch/after.txt")" -gt "$(wc -l < "$scratch/before.txt")" ]
}
until_done stored
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "Add did not store the two surveyed points in the CoGo layer"
import sys
before = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
after = [tuple(map(float, l.split())) for l in open(sys.argv[2]) if l.strip()]
# The save writes the old points again at the layer's precision (1 mm).
ok = len(after) == len(before) + 2 and all(
    abs(a[0] - b[0]) < 2e-3 and abs(a[1] - b[1]) < 2e-3 for a, b in zip(before, after))
if ok:
    (x1, y1), (x2, y2) = after[-2:]
    # A level baseline pointing east: the left side is north. From the
    # first point (30 along, 5 left) to the second (60 along, 5 right).
    ok = abs((x2 - x1) - 30) < 2e-3 and abs((y2 - y1) + 10) < 2e-3
if not ok:
    print("before:", before, "after:", after)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The survey button in the running program, in a real X server: a receiver
# replayed from the data root's "rvNmeaLog.txt" walks north, the sample
# project's line layer "Paths" is the survey layer (single positions: each
# start or continue takes one vertex and pauses). The Survey set on the
# tool-set bar, the button's Start, its Continue, then Create and the
# record list's save: ogrinfo reads a new line of two vertices on the walk,
# the second north of the first, and the old lines as they were; the set,
# its ".prj" taken away before, declares the map's system again. The window
# is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo

mkdir -p "$RAVOLIN_DATA_ROOT"
sample_project "$scratch/project"
project="$scratch/project/SampleProject.rvp"
sed -i 's/^End Project\r$/\tBegin EditLayers\r\n\t\tSurveyLayer=Paths\r\n\tEnd EditLayers\r\nEnd Project\r/' "$project"
grep -q "SurveyLayer=Paths" "$project" || { echo "FAIL: the project was not prepared"; exit 1; }
# A receiver walking north, one fix every 200 ms of the replay; the position
# log shows in the project once positions arrive.
$python "$(dirname "$xwd_py")/nmea_walk.py" "$RAVOLIN_DATA_ROOT/rvNmeaLog.txt" 01903.0000 37.5 0.02
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n' > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
window_place 1000 700
layer="$scratch/project/Paths.shp"
ogrinfo -ro -al -q "$layer" > "$scratch/before.txt"
# Without its ".prj" the set must get one from the append, naming the
# system the sample's GDAL-made one names.
mv "$scratch/project/Paths.prj" "$scratch/Paths.prj"
needs gdalsrsinfo

xvfb_start
app_start "$program" "$project"
app_window
wait_for_text "$project" "PositionLog_" || fail "no position reached the position log"

# The survey button's face, as a digest.
button() {
  xwd -id "$window" -silent > "$scratch/button.xwd" 2> /dev/null || return 1
  $python - "$scratch/button.xwd" "$(dirname "$xwd_py")" <<'PY'
import hashlib, sys
sys.path.insert(0, sys.argv[2])
from xwd import load
w, h, bpl, px = load(sys.argv[1])
print(hashlib.md5(b"".join(px[y * bpl + 212 * 4:y * bpl + 278 * 4] for y in range(632, 698))).hexdigest())
PY
}
# Waits until the button's face differs from $1 and holds for a few looks.
button_settles_from() {
  local last now same=0
  last=$(button)
  for _ in $(seq 400); do
    sleep 0.05
    now=$(button)
    if [ -n "$now" ] && [ "$now" != "$1" ] && [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ $same -ge 4 ] && { face=$now; return 0; }
    else
      same=0
    fi
    last=$now
  done
  return 1
}
click() { act_and_wait "$1" xdotool mousemove --window "$window" "$2" "$3" click 1; }

act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the Survey set" 315 35
until_done eval 'start=$(button); [ -n "$start" ]'
# Start: the timer takes the next position at once, and a single position
# pauses the survey again, so the face settles on "Continue".
xdotool mousemove --window "$window" 245 665 click 1
button_settles_from "$start" || fail "the survey did not start and pause on its first vertex"
# Continue takes the second vertex the same way.
click "continued" 245 665
click "created: the record list" 385 665
click "saved" 970 35
lines() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "LINESTRING ("; }
old=$(grep -c "LINESTRING (" "$scratch/before.txt")
until_done eval '[ "$(lines)" = $((old + 1)) ]' || fail "the surveyed line was not saved"
ogrinfo -ro -al -q "$layer" > "$scratch/after.txt"
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the saved line is not the walk's two vertices, or old lines changed"
import re, sys
def lines(path):
    return [[tuple(map(float, p.split()[:2])) for p in m.group(1).split(",")]
            for m in re.finditer(r"LINESTRING \(([^)]*)\)", open(path).read())]
before, after = lines(sys.argv[1]), lines(sys.argv[2])
same = len(after) == len(before) + 1 and all(
    len(a) == len(b) and all(abs(p[0] - q[0]) <= 0.0005 and abs(p[1] - q[1]) <= 0.0005 for p, q in zip(a, b))
    for a, b in zip(before, after))
new = after[-1]
# Walking north along one meridian, 37 m (0.02 minutes of latitude) a fix:
# the second vertex a fix or more north, the meridian's grid convergence
# there about 1.5 degrees.
dx, dy = new[1][0] - new[0][0], new[1][1] - new[0][1]
ok = same and len(new) == 2 and dy > 30 and abs(dx) < 0.04 * dy
if not ok:
    print("before", before, "after", after, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
[ "$(gdalsrsinfo -o proj4 "$scratch/project/Paths.prj" 2> /dev/null)" = "$(gdalsrsinfo -o proj4 "$scratch/Paths.prj")" ] \
  || fail "the appended set does not declare the map's system: $(cat "$scratch/project/Paths.prj" 2>&1)"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

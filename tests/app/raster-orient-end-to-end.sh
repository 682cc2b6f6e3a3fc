#!/usr/bin/env bash
# The raster choice of the orient tool in the running program, in a real X
# server: the sample project opens 20 km east of its orthophoto; on the
# Raster set the picker makes the orthophoto the current raster, the Orient
# tool is pressed, and choosing the orthophoto again stretches it over the
# view (its pond colour shows). A control point set and dragged writes the
# world file; read back, it puts the image where the view is, not where the
# GeoTIFF had it. The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
window_place 1000 700
# The rest of the sample is seeded beside this project at start.
sed 's/^\tEast=547081.4/\tEast=567081.4/' "$(dirname "$program")/Userdir/SampleProject/SampleProject.rvp" \
  > "$project/SampleProject.rvp"
grep -q 'East=567081.4' "$project/SampleProject.rvp" || { echo "FAIL: the sample project was not moved"; exit 1; }
app_open "$program"

# Each step clicks and waits until the window changed; the pond colour of
# the orthophoto must be missing before the second choice and show after it.
$python - "$window" "$(dirname "$xwd_py")" "$scratch" <<'PY' || fail "the orient steps"
import sys
sys.path.insert(0, sys.argv[2])
from window_steps import WindowSteps
from xwd import load, count
w = WindowSteps(sys.argv[1])
shot = sys.argv[3] + "/now.xwd"

def pond():
    open(shot, "wb").write(w.grab() or b"")
    return count(load(shot), (120, 160, 200))

# The start-up may still be drawing: wait for a still window first.
w.wait_still(looks=30)
w.step(lambda: w.key("Escape"), "menu hidden")
w.step(lambda: w.click(665, 35), "Raster set chosen", still=True)
if pond() != 0:
    print("FAIL: the orthophoto shows before it was moved")
    w.ok = False
w.step(lambda: w.click(70, 665), "raster picker opened")
w.step(lambda: w.click(500, 175), "orthophoto chosen")
w.step(lambda: w.click(315, 665), "Orient tool")
w.step(lambda: w.click(70, 665), "raster picker opened again")
w.step(lambda: w.click(500, 175), "orthophoto chosen while orienting", still=True)
if pond() < 50:
    print("FAIL: the orthophoto was not put over the view")
    w.ok = False
w.step(lambda: w.click(500, 300), "control point set")
w.step(lambda: w.drag(500, 300, 530, 320), "control point dragged")
sys.exit(0 if w.ok else 1)
PY

world="$project/Ortho.tfw"
until_done eval '[ -s "$world" ]' || true
[ -s "$world" ] || fail "no world file was written"
$python - "$world" <<'PY' || fail "the world file does not put the orthophoto over the view"
import sys
# A, D, B, E, C, F; the first line may carry a byte order mark.
values = [float(v.strip().lstrip("\ufeff")) for v in open(sys.argv[1], encoding="utf-8") if v.strip()]
a, d, b, e, c, f = values
print("world:", values)
# The view is centred 20 km east of the GeoTIFF's place (547062, 5264309);
# stretched over it the image's corner lies within a view's width of there.
ok = a > 0 and e < 0 and abs(b) < 1e-9 and abs(d) < 1e-9
ok = ok and abs(c - 567081.4) < 2000 and abs(f - 5264286.7) < 2000
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

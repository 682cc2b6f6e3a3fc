#!/usr/bin/env bash
# A new point survey project in the running program, in a real X server:
# Projects, New, "Point survey" in WGS 84 / UTM zone 34N (found by its EPSG
# code) as a shapefile; then Draw -> Input with east and north typed to the
# millimetre and the record list's save. ogrinfo must read East, North and
# Elev fields that keep the geometry's 3 decimals, and the typed point in
# the geometry and in East and North alike. The window is 1000x700, where
# the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start
window_place 1000 700
app_open "$program"
window_still

click "Projects" 140 105
click "New" 35 105
click "Point survey" 140 245
click "the projection" 140 235
click "the projection search" 140 105
keys "the EPSG code" 32634
enter "the search's results"
click "UTM zone 34N chosen" 140 245
click "the format chooser" 258 187
click "SHP chosen" 500 175
click "created" 250 25
layer="$RAVOLIN_DATA_ROOT/NewProject/Point.shp"
until_done test -f "$layer" || fail "no new point layer"
# The new project's layer list shows: back to the menu, which is hidden.
click "the menu" 25 30
act_and_wait "menu hidden" xdotool key --window "$window" Escape
window_still
click "the Draw set" 385 35
click "the draw layer picker" 65 665
click "Point chosen: Point is the tool" 500 170
click "the coordinate panel" 315 665
click "the East editor" 500 175
xdotool key --window "$window" ctrl+a
keys "the typed east" 547050.125
enter "east taken"
click "the North editor" 500 245
xdotool key --window "$window" ctrl+a
keys "the typed north" 5264300.375
enter "north taken"
click "the panel's OK: the record list" 645 95
click "saved" 970 35
until_done eval '[ "$(ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -Ec "POINT( Z| ZM| M)? \(")" = 1 ]' || fail "the typed point was not saved"

ogrinfo -ro -al "$layer" > "$scratch/after.txt" 2>&1
$python - "$scratch/after.txt" <<'PY' || fail "East, North and Elev do not keep the geometry's decimals"
import re, sys
text = open(sys.argv[1]).read()
defined = dict(re.findall(r"^(East|North|Elev): Real \((\d+\.\d+)\)$", text, re.M))
values = dict(re.findall(r"^  (East|North) \(Real\) = (.*)$", text, re.M))
# A 3-D layer with measures: "POINT ZM (x y z m)".
point = re.search(r"POINT(?: Z| ZM| M)? \(([-0-9.e]+) ([-0-9.e]+)", text)
ok = (all(defined.get(n, "").endswith(".3") for n in ("East", "North", "Elev"))
      and values.get("East") == "547050.125" and values.get("North") == "5264300.375"
      and point and float(point.group(1)) == 547050.125 and float(point.group(2)) == 5264300.375)
if not ok:
    print(defined, values, point and point.group(0), file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

#!/usr/bin/env bash
# GIS -> Vertex, then "Vertices", in the running program, in a real X
# server: a project of one 200 m square (made here with ogr2ogr) as the GIS
# layer; the vertex tool picks the square, "Vertices" lists its corners in the
# side panel, the third corner's arrow opens its coordinates, a new East is
# typed and the view's OK saves it: ogrinfo reads that corner moved 50 m east,
# the other three as they were and the name kept. The window is 1000x700,
# where the base unit is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr

mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT"
printf 'id,Name,WKT\n1,Plot,"POLYGON ((546981.4 5264186.7,547181.4 5264186.7,547181.4 5264386.7,546981.4 5264386.7,546981.4 5264186.7))"\n' \
  > "$scratch/plots.csv"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON "$scratch/project/Plots.shp" "$scratch/plots.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
  || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
{
  printf 'Begin Project\r\n\tName=EditProject\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
  printf '\tBegin VectorShp\r\n\t\tName=Plots\r\n\t\tSource=Plots.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n'
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Plots\r\n\t\t\tLineSize=1\r\n'
  printf '\t\t\tLineColor=-65281\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf '\tBegin EditLayers\r\n\t\tDrawLayer=Plots\r\n\t\tGisLayer=Plots\r\n\tEnd EditLayers\r\n'
  printf 'End Project\r\n'
} > "$scratch/project/EditProject.rvp"

xvfb_start
window_place 1000 700
app_open "$program" "$scratch/project/EditProject.rvp"
layer="$scratch/project/Plots.shp"

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the GIS set: the vertex tool" 595 35
# The square spans x 400..600 and y 250..450 on the screen.
click "the square picked" 500 300
# "Vertices" follows Sampling, Generalize, Buffer and Vertex in the bar.
click "the vertex list" 455 665
# The corners' rows start under the list's header and part rows; the third
# is the north-east corner, its arrow at the row's right end.
click "the third corner's coordinates" 975 305
click "the East keyboard" 860 105
xdotool key --window "$window" ctrl+a
act_and_wait "the typed East" xdotool type --window "$window" --delay 60 547231.4
window_still
act_and_wait "the East taken" xdotool key --window "$window" Return
window_still
# The view's OK sits left of the side panel.
act_and_wait "the edit finished" xdotool mousemove --window "$window" 685 535 click 1
moved() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -q "547231.4 5264386.7"; }
until_done moved || fail "ogrinfo does not read the typed corner"
ogrinfo -ro -al -q "$layer" > "$scratch/after.txt" 2>&1
$python - "$scratch/after.txt" <<'PY' || fail "the corner is not where it was typed, or other corners or values changed"
import re, sys
text = open(sys.argv[1]).read()
rings = re.findall(r"POLYGON \(\(([^)]*)\)\)", text)
names = re.findall(r"Name \(String\) = (.*)", text)
if len(rings) != 1 or names != ["Plot"]:
    print(rings, names, file=sys.stderr)
    sys.exit(1)
pts = {tuple(map(float, p.split())) for p in rings[0].split(",")}
want = {(546981.4, 5264186.7), (547181.4, 5264186.7), (547231.4, 5264386.7), (546981.4, 5264386.7)}
ok = len(pts) == 4 and all(any(abs(x - a) < 1e-6 and abs(y - b) < 1e-6 for x, y in pts) for a, b in want)
if not ok:
    print(sorted(pts), file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

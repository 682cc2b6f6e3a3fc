#!/usr/bin/env bash
# GIS -> Buffer, GIS -> Generalize and CoGo -> Points to line in the running program, in a real X
# server, on a project of one 200 m parcel (made here with ogr2ogr).
# Mode "buffer": the GIS layer is an empty area layer; the tool picks the
# parcel, the panel opens with the 50 m distance and the zone's tint shows
# beside the parcel; the header's Save stores the zone, which ogrinfo reads.
# Mode "generalize": the GIS layer is the parcel's own, whose west side has
# a vertex 0.4 m off the straight line; a distance typed into the panel
# drops it and Save writes the thinned ring back, read by ogrinfo.
# Mode "pointline": a user's "Ravolin.tooldef" puts "PointToLine" (command
# 140) on the CoGo set; on a point layer of stakes it opens the panel, the
# stakes layer is chosen as the source and "Create" with the defaults (the
# first field, 100 m) stores the lines into "Line.map" of the project
# folder, read back by read_map_tab.py: the two stake rows as one
# serpentine, and one line of the stakes whose names differ in case only.
# Mode "chcppk": the data root's os-release (RAVOLIN_OS_RELEASE) names the
# CHC LT700 tablet, so the parcel layer's Data tab shows the "CHC PPK"
# section; its file input picks the correction file of the data root
# (written by make_chc_corrections.py) and "Start processing" moves the
# parcel's north-east corner to its corrected WGS84 position in the layer's
# UTM zone (cs2cs converts it here), while a line 3 mm off the north-west
# corner, beyond the tolerance, leaves it and every other vertex as it was.
# The window is 1000x700, where the base unit is 70 pixels and the map
# shows 1 m a pixel; the parcel spans x 400..600 and y 250..450.
set -u
program=$1
source_dir=$2
mode=$3
here=$(dirname "$0")
source "$here/../support/xvfb_common.sh"
tools="ogrinfo ogr2ogr xdotool"
[ "$mode" = chcppk ] && tools="$tools cs2cs"
needs $tools

mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT"
make_layer() { # name, geometry type, csv rows
  printf 'id,Name,WKT\n%s' "$3" > "$scratch/$1.csv"
  ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt "$2" "$scratch/project/$1.shp" "$scratch/$1.csv" \
    -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>> "$scratch/ogr2ogr.txt" \
    || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
}
make_layer Parcels POLYGON '1,Parcel,"POLYGON ((546981.4 5264186.7,547181.4 5264186.7,547181.4 5264386.7,546981.4 5264386.7,546981.8 5264286.7,546981.4 5264186.7))"
'
if [ "$mode" = pointline ]; then
  target=Stakes
  # Row A out along y 0, back along y 5 (the CSV's first field is the group).
  rows=""
  for x in 0 10 20 30 40; do rows="$rows$(printf 'A,"POINT (%s 5264286.7)"' $((547000 + x)))"$'\n'; done
  for x in 40 30 20 10 0; do rows="$rows$(printf 'A,"POINT (%s 5264291.7)"' $((547000 + x)))"$'\n'; done
  rows="${rows}North,\"POINT (547010 5264386.7)\""$'\n'"north,\"POINT (547000 5264386.7)\""$'\n'
  rows="${rows}NORTH,\"POINT (547020 5264386.7)\""$'\n'
  printf 'Row,WKT\n%s' "$rows" > "$scratch/Stakes.csv"
  ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POINT "$scratch/project/Stakes.shp" "$scratch/Stakes.csv" \
    -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>> "$scratch/ogr2ogr.txt" \
    || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
elif [ "$mode" = chcppk ]; then
  target=Parcels
  printf 'NAME="Field tablet"\nPRETTY_NAME="CHC LT700"\n' > "$RAVOLIN_DATA_ROOT/os-release"
  export RAVOLIN_OS_RELEASE="$RAVOLIN_DATA_ROOT/os-release"
  # The NE corner to about 0.5 m east and 0.4 m north of it, 101.5 m high.
  corrected="47.5311957 21.6268464"
  $python "$here/make_chc_corrections.py" "$RAVOLIN_DATA_ROOT/Parcels.rvCorrHCN" \
    "547181.4 5264386.7 $corrected 101.5" "546981.403 5264386.7 47.54 21.64 0" \
    || { echo "FAIL: make_chc_corrections.py"; exit 1; }
elif [ "$mode" = buffer ]; then
  target=Zones
  make_layer Zones POLYGON ''
else
  target=Parcels
fi
layer_block() {
  printf '\tBegin VectorShp\r\n\t\tName=%s\r\n\t\tSource=%s.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n' "$1" "$1"
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=%s\r\n\t\t\tLineSize=1\r\n' "$1"
  printf '\t\t\tLineColor=-65281\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
}
{
  printf 'Begin Project\r\n\tName=PickedProject\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
  [ "$mode" = buffer ] && layer_block Zones
  [ "$mode" = pointline ] && layer_block Stakes
  layer_block Parcels
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf '\tBegin EditLayers\r\n\t\tDrawLayer=%s\r\n\t\tGisLayer=%s\r\n' $target $target
  [ "$mode" = pointline ] && printf '\t\tCoGoLayer=%s\r\n' $target
  printf '\tEnd EditLayers\r\n'
  printf 'End Project\r\n'
} > "$scratch/project/PickedProject.rvp"

xvfb_start
window_place 1000 700
# As a user sets up a tool set of their own; no built-in set holds 140.
[ "$mode" = pointline ] && printf 'Begin ToolSet\tCoGo\tCoGoIntersect\n\tCoGoIntersect\n\tPointToLine\nEnd ToolSet\n' \
  > "$RAVOLIN_DATA_ROOT/Ravolin.tooldef"
app_open "$program" "$scratch/project/PickedProject.rvp"
layer="$scratch/project/$target.shp"

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
if [ "$mode" = pointline ]; then
  click "the CoGo set" 175 35
  # A CoGo tool makes the stakes the tool layer.
  click "the intersection tool" 35 665
  click "Points to line" 105 665
  click "the source selector" 860 105
  click "the stakes layer" 860 210
  click "Create" 860 665
  lines="$scratch/project/Line.map"
  stored() { [ -s "$lines" ] && $python "$here/read_map_tab.py" --lines Type "$lines" > "$scratch/lines.txt" \
    && [ "$(wc -l < "$scratch/lines.txt")" -ge 2 ]; }
  until_done stored || fail "no lines stored in Line.map"
  # x relative to 547000, y to 5264286.7: the rows out and back, then the
  # three case-differing stakes in their stored order, named by the first.
  $python - "$scratch/lines.txt" <<'PY' || fail "the stored lines are not the groups' lines"
import sys
want = [("A", [(0, 0), (10, 0), (20, 0), (30, 0), (40, 0), (40, 5), (30, 5), (20, 5), (10, 5), (0, 5)]),
        ("North", [(10, 100), (0, 100), (20, 100)])]
got = []
for text in open(sys.argv[1]).read().splitlines():
    name, _, xy = text.partition("\t")
    got.append((name, [(round(float(p.split()[0]) - 547000, 1), round(float(p.split()[1]) - 5264286.7, 1))
                       for p in xy.split(";")]))
if got != want:
    print(got, file=sys.stderr)
sys.exit(0 if got == want else 1)
PY
elif [ "$mode" = chcppk ]; then
  ring() { ogrinfo -ro -al -q "$layer" 2> /dev/null | sed -n 's/^ *POLYGON ((\(.*\)))$/\1/p'; }
  before=$(ring)
  [ -n "$before" ] || fail "ogrinfo reads no parcel"
  look() { $python "$here/../support/window_look.py" "$window" "$@" > "$scratch/look.txt" \
    || fail "$(cat "$scratch/look.txt")"; }
  click "the menu" 35 35
  click "Layers" 140 175
  click "the parcel layer" 140 105
  # The tab row scrolls: a drag to the left shows the Data tab.
  act_and_wait "the tabs dragged" xdotool mousemove --window "$window" 260 105 mousedown 1 \
    mousemove --window "$window" 200 105 mousemove --window "$window" 120 105 \
    mousemove --window "$window" 40 105 mouseup 1 && window_still
  click "the Data tab" 175 105
  # Filtering, media naming and expressions folded bring the section up:
  # its bar, the file input's row and the button.
  click "Filtering folded" 255 178
  click "Media naming folded" 255 248
  click "Expressions folded" 255 318
  look 140,500=cc7a00 250,595=ffffff 250,655=244824
  click "Select PPK file" 140 595
  click "Select a file" 500 345
  # The selector lists the data root, its folders first (70 pixels a row
  # from 140): the correction file is the last row.
  folders=$(find "$RAVOLIN_DATA_ROOT" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | wc -l)
  row=$((175 + 70 * folders))
  look 500,25=244824 750,25=cc7a00 500,$row=ffffff 500,$((row + 70))=202020
  click "the correction file" 500 $row
  click "Start processing" 140 655
  until_done eval '[ "$(ring)" != "$before" ]' || fail "no vertex of the parcel moved"
  want=$(echo "${corrected#* } ${corrected% *} 101.5" \
    | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84)
  $python - "$before" "$(ring)" "$want" <<'PY' || fail "the parcel's vertices after the corrections"
import sys
ring = lambda text: [tuple(p.split()) for p in text.split(",")]
before, after, want = ring(sys.argv[1]), ring(sys.argv[2]), [float(v) for v in sys.argv[3].split()[:2]]
ok = len(before) == len(after)
for b, a in zip(before, after):
    if b == ("547181.4", "5264386.7"):
        ok = ok and abs(float(a[0]) - want[0]) < 1e-3 and abs(float(a[1]) - want[1]) < 1e-3
    else:
        ok = ok and a == b
if not ok:
    print(before, after, want, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
else
  click "the GIS set" 595 35
fi
if [ "$mode" = buffer ]; then
  click "the Buffer tool" 315 665
  before=$(md5sum < <(xwd -id "$window" -silent))
  click "the parcel" 432 283
  opened() { shot opened && [ "$(md5sum < "$scratch/opened.xwd")" != "$before" ]; }
  until_done opened || fail "the panel did not open"
  # Beside the panel the parcel spans x 258..458; the zone's tint reaches
  # 50 px beyond it, to the left of x 258.
  cat > "$scratch/tint.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
img = load(sys.argv[2])
tinted = sum(1 for y in range(300, 400) for (r, g, b) in row(img, y)[215:250] if b > r + 15 and b > g + 15)
sys.exit(0 if tinted > 1000 else 1)
PY
  tint() { shot tint && $python "$scratch/tint.py" "$(dirname "$xwd_py")" "$scratch/tint.xwd"; }
  until_done tint || fail "no buffer preview beside the parcel"
  click "Save" 970 25
  zones() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "POLYGON ("; }
  until_done eval '[ "$(zones)" = 1 ]' || fail "the layer does not hold the zone"
  ogrinfo -ro -q -dialect SQLite -sql "SELECT ST_Area(geometry) AS a FROM Zones" "$layer" > "$scratch/area.txt" 2>&1
  # The parcel's 200 m square (less the notch's sliver) grown by 50 m with
  # round corners: 300^2 - (4 - pi) 50^2.
  $python - "$scratch/area.txt" <<'PY' || fail "the stored zone is not the 50 m buffer of the parcel"
import math, re, sys
areas = [float(a) for a in re.findall(r"a \(Real\) = ([-0-9.e]+)", open(sys.argv[1]).read())]
want = 300 ** 2 - (4 - math.pi) * 50 ** 2
ok = len(areas) == 1 and abs(areas[0] - want) < 0.01 * want
if not ok:
    print(areas, want, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
elif [ "$mode" = generalize ]; then
  click "the Generalize tool" 245 665
  before=$(md5sum < <(xwd -id "$window" -silent))
  click "the parcel" 500 350
  opened() { shot opened && [ "$(md5sum < "$scratch/opened.xwd")" != "$before" ]; }
  until_done opened || fail "the panel did not open"
  click "the distance" 860 118
  act_and_wait "the distance typed" xdotool type --window "$window" "1"
  act_and_wait "the distance entered" xdotool key --window "$window" Return
  window_still
  click "Save" 970 25
  vertices() { ogrinfo -ro -q -dialect SQLite -sql "SELECT ST_NPoints(geometry) AS n FROM Parcels" "$layer" 2> /dev/null \
    | sed -n 's/^  n (Integer) = //p'; }
  until_done eval '[ "$(vertices)" = 5 ]' || fail "the parcel was not thinned to its four corners: $(vertices)"
fi
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

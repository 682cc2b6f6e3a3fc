#!/usr/bin/env bash
# GIS -> Sampling and GIS -> Divide area in the running program, in a real X
# server, on a project of one 200 m parcel (made here with ogr2ogr).
# Mode "sampling": the GIS layer is a point layer; the tool taps the parcel,
# the method becomes "Triangle net", the preview is seen on the map and the
# header's Save stores the points, which ogrinfo reads inside the parcel.
# Mode "divide": the GIS layer is an area layer; the tool picks the parcel,
# two taps draw a cutting line across it, the second end is moved by a
# third tap, and Save stores the five equal parts, which ogrinfo reads.
# The window is 1000x700, where the base unit is 70 pixels and the map
# shows 1 m a pixel; the parcel spans x 400..600 and y 250..450.
set -u
program=$1
source_dir=$2
mode=$3
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr

mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT"
printf 'id,Name,WKT\n1,Parcel,"POLYGON ((546981.4 5264186.7,547181.4 5264186.7,547181.4 5264386.7,546981.4 5264386.7,546981.4 5264186.7))"\n' \
  > "$scratch/parcels.csv"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON "$scratch/project/Parcels.shp" "$scratch/parcels.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
  || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
if [ "$mode" = sampling ]; then
  target=Plots
  printf 'id,Name,WKT\n' > "$scratch/empty.csv"
  ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POINT "$scratch/project/Plots.shp" "$scratch/empty.csv" \
    -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>> "$scratch/ogr2ogr.txt" \
    || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
else
  target=Parts
  printf 'id,Name,WKT\n' > "$scratch/empty.csv"
  ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON "$scratch/project/Parts.shp" "$scratch/empty.csv" \
    -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>> "$scratch/ogr2ogr.txt" \
    || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
fi
layer_block() {
  printf '\tBegin VectorShp\r\n\t\tName=%s\r\n\t\tSource=%s.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n' "$1" "$1"
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=%s\r\n\t\t\tLineSize=1\r\n' "$1"
  printf '\t\t\tLineColor=-65281\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
}
{
  printf 'Begin Project\r\n\tName=AnalysisProject\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
  layer_block $target
  layer_block Parcels
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf '\tBegin EditLayers\r\n\t\tDrawLayer=%s\r\n\t\tGisLayer=%s\r\n\tEnd EditLayers\r\n' $target $target
  printf 'End Project\r\n'
} > "$scratch/project/AnalysisProject.rvp"

xvfb_start
window_place 1000 700
app_open "$program" "$scratch/project/AnalysisProject.rvp"
layer="$scratch/project/$target.shp"

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the GIS set" 595 35
if [ "$mode" = sampling ]; then
  click "the Sampling tool" 175 665
  click "the parcel" 432 283
  # The side panel opens; the map keeps its centre, so the parcel now spans
  # x 258..458. The preview's navy plot marks show inside it.
  cat > "$scratch/marks.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
img = load(sys.argv[2])
navy = sum(1 for y in range(252, 448) for (r, g, b) in row(img, y)[260:456] if r < 60 and g < 60 and b > 90)
print(navy)
sys.exit(0 if navy > int(sys.argv[3]) else 1)
PY
  marks() { shot marks && $python "$scratch/marks.py" "$(dirname "$xwd_py")" "$scratch/marks.xwd" "$1" > /dev/null; }
  until_done marks 50 || fail "no preview on the map"
  before=$(md5sum < "$scratch/marks.xwd")
  # "Triangle net" from the method's list.
  click "the method" 860 118
  click "Triangle net" 400 175
  changed() { shot net && [ "$(md5sum < "$scratch/net.xwd")" != "$before" ]; }
  until_done changed || fail "the preview did not change with the method"
  until_done marks 50 || fail "no triangle-net preview on the map"
  click "Save" 970 25
  points() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "POINT ("; }
  until_done eval '[ "$(points)" -gt 10 ]' || fail "the layer holds no sampling points"
  ogrinfo -ro -al -q "$layer" > "$scratch/points.txt" 2>&1
  $python - "$scratch/points.txt" <<'PY' || fail "the stored points are not a triangle net inside the parcel"
import re, sys
pts = [(float(x), float(y)) for x, y in re.findall(r"POINT \(([-0-9.e]+) ([-0-9.e]+)\)", open(sys.argv[1]).read())]
inside = all(546981.4 < x < 547181.4 and 5264186.7 < y < 5264386.7 for x, y in pts)
rows = sorted({round(y, 6) for x, y in pts})
# Rows of a triangle net lie h cos 30 apart and alternate by half a step.
steps = [b - a for a, b in zip(rows, rows[1:])]
ok = inside and len(pts) > 10 and steps and max(steps) - min(steps) < 3e-3
if not ok:
    print(len(pts), inside, steps, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
else
  click "the Divide tool" 665 665
  click "the parcel" 500 350
  # A cutting line across the parcel, 50 m above its south edge; the second
  # tap opens the panel, which divides at once into five parts.
  click "the line's first end" 380 400
  before=$(md5sum < <(xwd -id "$window" -silent))
  click "the line's second end" 620 400
  opened() { shot opened && [ "$(md5sum < "$scratch/opened.xwd")" != "$before" ]; }
  until_done opened || fail "the panel did not open"
  # The map keeps its centre beside the panel: the parcel spans x 258..458.
  # A tap moves the nearer end of the line, here the second, and divides anew.
  click "the moved end" 470 300
  click "Save" 970 25
  parts() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "POLYGON ("; }
  until_done eval '[ "$(parts)" = 5 ]' || fail "the layer does not hold five parts"
  ogrinfo -ro -q -dialect SQLite -sql "SELECT ST_Area(geometry) AS a, ST_AsText(geometry) AS w FROM Parts" "$layer" \
    > "$scratch/areas.txt" 2>&1
  $python - "$scratch/areas.txt" <<'PY' || fail "the parts are not five equal areas of the parcel along the moved line"
import re, sys
text = open(sys.argv[1]).read()
areas = [float(a) for a in re.findall(r"a \(Real\) = ([-0-9.e]+)", text)]
# The moved line is slanted: the cuts are not horizontal any more.
ys = re.findall(r"POLYGON ?\(\((.*?)\)\)", text)
slanted = any(len({round(float(p.split()[1]), 3) for p in ring.split(",")}) > 2 for ring in ys)
ok = len(areas) == 5 and all(abs(a - 8000) <= 0.5 for a in areas) and slanted
if not ok:
    print(areas, slanted, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
fi
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

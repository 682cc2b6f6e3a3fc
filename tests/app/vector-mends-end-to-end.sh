#!/usr/bin/env bash
# Vector layers the readers take only in part, in the running program: a UTM
# project holding a good shapefile, a GeoJSON file that cannot be read and a
# lon/lat MIF with one Text object among its points (all by ogr2ogr) opens
# with the warning card at the top of the window, the shapefile's points and
# the MIF's points (converted into the project's system) drawn side by side.
# The message list holds one message per failure, in the order of the layer
# tree: the GeoJSON reader's error, then the MIF's warning (its objects left
# out), with no generic "not loaded" warning on top. The project saved at
# Exit keeps all three layers, the unreadable one too, so that it is not
# lost for a file that could be mended; that file is untouched and
# ogrinfo still reads the MIF's points and its Text object, as the layer was
# not changed. Read from xwd screenshots, the saved project file and ogrinfo.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
for tool in ogr2ogr ogrinfo; do
  command -v $tool > /dev/null || { echo "FAIL: $tool (gdal-bin) is missing"; exit 1; }
done
xvfb_start

mkdir -p "$scratch/root" "$scratch/project"
window_place 1000 700
cd "$scratch/project"
# Three points in UTM 34N west of the view's centre; three in lon/lat east
# of it, the middle one a Text object for the MIF.
cat > wells.json <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1},"geometry":{"type":"Point","coordinates":[546900,5264300]}},
{"type":"Feature","properties":{"id":2},"geometry":{"type":"Point","coordinates":[546950,5264200]}},
{"type":"Feature","properties":{"id":3},"geometry":{"type":"Point","coordinates":[546850,5264150]}}
]}
JSON
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 wells.shp wells.json || { echo "FAIL: ogr2ogr shapefile"; exit 1; }
cat > posts.csv <<'CSV'
WKT,id,OGR_STYLE
"POINT (21.6275 47.5305)",1,
"POINT (21.6278 47.5300)",2,"LABEL(f:""Arial"",t:""Gate"",s:2g)"
"POINT (21.6281 47.5295)",3,
CSV
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF -a_srs EPSG:4326 posts.mif posts.csv -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO \
  || { echo "FAIL: ogr2ogr MIF"; exit 1; }
grep -q '^Text ' posts.mif || { echo "FAIL: ogr2ogr wrote no Text object"; exit 1; }
printf '{"type":"FeatureCollection","features":[{"type":"Feature",' > broken.geojson
cp broken.geojson broken.orig
rm -f wells.json posts.csv
cd - > /dev/null
class() {
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tSymbol=1001\r\n\t\t\tSymbolSize=12\r\n\t\t\tSymbolColor=%s\r\n\t\tEnd Class\r\n' "$1"
}
{
  printf 'Begin Project\r\n\tName=Mended\r\n\tScale=5000\r\n\tEast=547000\r\n\tNorth=5264250\r\n'
  # Magenta and green: the same in either byte order.
  printf '\tBegin VectorShp\r\n\t\tName=Wells\r\n\t\tSource=wells.shp\r\n\t\tVisible=1\r\n'
  class -3662136
  printf '\tEnd VectorShp\r\n'
  printf '\tBegin VectorGeoJson\r\n\t\tName=Broken\r\n\t\tSource=broken.geojson\r\n\t\tVisible=1\r\n\tEnd VectorGeoJson\r\n'
  printf '\tBegin VectorMif\r\n\t\tName=Posts\r\n\t\tSource=posts.mif\r\n\t\tVisible=1\r\n'
  class -14759906
  printf '\tEnd VectorMif\r\n'
  printf '\tBegin Projection\r\n\t\tGridId=132634\r\n\t\tEpsgCode=32634\r\n\t\tEpsgCode2=4326\r\n\t\tRegion=World\r\n'
  printf '\t\tCountry=World\r\n\t\tGridName=WGS 84 / UTM zone 34N\r\n\t\tType=TM\r\n\t\tLon0=21\r\n\t\tLat0=0\r\n'
  printf '\t\tLat1=0\r\n\t\tLat2=0\r\n\t\tGridScale=0.9996\r\n\t\tFalseEasting=500000\r\n\t\tFalseNorthing=0\r\n'
  printf '\t\tDatumName=WGS84\r\n\t\tSemiMajorAxis=6378137\r\n\t\tInvFlattening=298.257223563\r\n'
  printf '\t\tEllipsoidName=WGS 84\r\n\t\tUnitScale=1\r\n\t\tVertScale=1\r\n\tEnd Projection\r\n'
  printf 'End Project\r\n'
} > "$scratch/project/Mended.rvp"

# Read from a screenshot, by what the second word asks:
#   map   the warning card over the layers' points: the shapefile's
#         magenta ones well left of the MIF's green ones;
#   list  the message list of the left panel: two rows, the reader's error
#         and the MIF's warning, their icons different, nothing after them;
#   other any pixel differs from the second screenshot.
cat > "$scratch/look.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
import numpy
mode, img = sys.argv[2], load(sys.argv[3])
w, h, bpl, px = img
base = min(70, min(w, h) // 5)
rgb = numpy.frombuffer(px, dtype=numpy.uint8, count=h * bpl).reshape(h, bpl)[:, :4 * w].reshape(h, w, 4)[:, :, 2::-1]
if mode == "other":
    sys.exit(0 if differing(img, load(sys.argv[4])) else 1)
if mode == "map":
    widest = card_width(img)
    def at(colour):
        near = numpy.all(numpy.abs(rgb.astype(int) - colour) <= 3, axis=2)
        xs = numpy.nonzero(near)[1]
        return (int(xs.mean()) if len(xs) else 0, len(xs))
    wells, posts = at((200, 30, 200)), at((30, 200, 30))
    print("card", widest, "wells", wells, "posts", posts)
    sys.exit(0 if widest >= 6 * base and wells[1] >= 30 and posts[1] >= 30 and posts[0] - wells[0] >= 2 * base else 1)
icons = [rgb[base * (i + 1) + 4:base * (i + 1) + base // 2 + 8, 0:base * 2 // 3] for i in range(4)]
plain = [len(numpy.unique(icon.reshape(-1, 3), axis=0)) == 1 for icon in icons]
print("plain", plain)
sys.exit(0 if plain == [False, False, True, True] and not numpy.array_equal(icons[0], icons[1]) else 1)
PY
# Every wait ends on its event, or fails after a minute on a loaded machine.
wait_until() {
  local end=$((SECONDS + ${RAVOLIN_E2E_WAIT:-60}))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}
looks() {
  xwd -id "$window" -silent > "$scratch/now.xwd" 2> /dev/null \
    && $python "$scratch/look.py" "$(dirname "$xwd_py")" "$1" "$scratch/now.xwd" "$scratch/before.xwd" > "$scratch/look.txt"
}
# Sends an input and waits until the window shows something else.
act() {
  shot before
  xdotool "$@"
  wait_until looks other
}

app_start "$program" "$scratch/project/Mended.rvp"
app_window
wait_until looks map || fail "no warning card over the drawn points: $(cat "$scratch/look.txt")"

# The menu stands open after the start: Software, then its Messages row.
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
base=$(( (w < h ? w : h) / 5 )); [ $base -gt 70 ] && base=70
act mousemove --window "$window" $((2 * base)) $((7 * base + base / 2)) click 1 || fail "Software did not open"
xdotool mousemove --window "$window" $((2 * base)) $((2 * base + base / 2)) click 1
wait_until looks list || fail "the message list does not hold the error and the warning: $(cat "$scratch/look.txt")"

# Escape goes back to Software, the menu, the bare map, then opens the exit
# panel, whose Exit button (the left half of the centred panel) saves the
# project and ends.
for step in software menu map exit; do
  act key --window "$window" Escape || fail "Escape towards the $step did not change the window"
done
xdotool mousemove --window "$window" $((w / 2 - w / 20)) $((h / 2 + h / 40)) click 1
ended() { ! kill -0 "$app_pid" 2> /dev/null; }
wait_until ended || fail "still running after Exit"
app_stop

saved="$scratch/project/Mended.rvp"
grep -q "ID=" "$saved" || fail "the project was not saved at Exit"
for name in Wells Broken Posts; do
  grep -q "Name=$name" "$saved" || fail "the saved project lost the layer $name"
done
cmp -s "$scratch/project/broken.geojson" "$scratch/project/broken.orig" || fail "the unreadable GeoJSON file was changed"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
ogrinfo -ro -al "$scratch/project/posts.mif" > "$scratch/posts.txt" 2>&1 || fail "ogrinfo cannot read the MIF: $(cat "$scratch/posts.txt")"
for item in "POINT (21.6275 47.5305)" "POINT (21.6281 47.5295)" 'LABEL(t:"Gate"'; do
  grep -qF "$item" "$scratch/posts.txt" || fail "the MIF lost $item"
done
[ $status -eq 0 ] || { tr -d '\r' < "$saved" | grep "Begin V\|Source="; grep POINT "$scratch/posts.txt"; tail -n 20 "$scratch/out.txt"; }
exit $status

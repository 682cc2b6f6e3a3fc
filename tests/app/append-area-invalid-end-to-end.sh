#!/usr/bin/env bash
# Appending an area beside a neighbour that crosses itself, in the running
# program in a real X server: a parcel layer (made here with ogr2ogr) holds a
# square and, east of it, a bow-tie whose edges cross. With the GIS set's
# Append tool the user draws a line from the square's top edge out around
# into the bow-tie's box and back to the square's east edge. The area that
# line closes off might lie over the bow-tie, which has no inside to trust:
# the program says "Invalid geometry!" on its pop-up card (its title
# compared with a golden screenshot, tests/data/app/append-area/) instead of
# offering it, and the layer read back with ogrinfo keeps its two parcels as
# they were. The window is 1000x700, where the base unit is 70 pixels.
#   append-area-invalid-end-to-end.sh PROGRAM SOURCE_DIR [--write-golden]
set -u
program=$1
source_dir=$2
write=${3:-}
golden="$source_dir/tests/data/app/append-area/invalid-geometry.png"
command -v compare > /dev/null || { echo "FAIL: ImageMagick's compare is missing"; exit 1; }
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr

# The square's east edge runs through the view's centre; the bow-tie lies 30 m
# further east.
mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT"
{
  printf 'id,WKT\n'
  printf '1,"POLYGON ((546981.4 5264236.7,546981.4 5264336.7,547081.4 5264336.7,547081.4 5264236.7,546981.4 5264236.7))"\n'
  printf '2,"POLYGON ((547111.4 5264236.7,547191.4 5264336.7,547191.4 5264236.7,547111.4 5264336.7,547111.4 5264236.7))"\n'
} > "$scratch/parcels.csv"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON "$scratch/project/Parcels.shp" "$scratch/parcels.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
  || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
{
  printf 'Begin Project\r\n\tName=AppendProject\r\n\tScale=2000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
  printf '\tBegin VectorShp\r\n\t\tName=Parcels\r\n\t\tSource=Parcels.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n'
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Parcels\r\n\t\t\tLineSize=0.5\r\n'
  printf '\t\t\tLineColor=-16777216\r\n\t\t\tFillColor=-32768\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf '\tBegin EditLayers\r\n\t\tDrawLayer=Parcels\r\n\t\tGisLayer=Parcels\r\n\tEnd EditLayers\r\n'
  printf 'End Project\r\n'
} > "$scratch/project/AppendProject.rvp"
parcels() { ogrinfo -ro -al "$scratch/project/Parcels.shp" | grep -E '^ *(POLYGON|MULTIPOLYGON)'; }
parcels > "$scratch/before.txt"
[ "$(wc -l < "$scratch/before.txt")" = 2 ] || { cat "$scratch/before.txt"; echo "FAIL: the fixture"; exit 1; }

xvfb_start
window_place 1000 700
app_open "$program" "$scratch/project/AppendProject.rvp"
# RAVOLIN_E2E_SHOTS=DIR keeps the screenshots for a look.
[ -n "${RAVOLIN_E2E_SHOTS:-}" ] && on_exit 'cp "$scratch"/*.xwd "$RAVOLIN_E2E_SHOTS"/ 2> /dev/null'

# Each step acts and waits until the window changed (the program handles the
# events in order); a still window first, as the start-up may still draw.
window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
act_and_wait "GIS set chosen" tap 595 35
act_and_wait "Append tool" tap 595 665
window_still
shot drawn-before

# The square's box on the screen (its blue fill, west of the centre) gives
# the pixels of the map: the line's points follow from it.
read -r -a points < <($python - "$scratch/drawn-before.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys; sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
w, h = img[0], img[1]
xs, ys = [], []
for y in range(70, h - 70, 2):
    for x in range(0, w // 2 + 10, 2):
        r, g, b = pixel(img, x, y)
        if r < 60 and 100 < g < 160 and b > 200:
            xs.append(x); ys.append(y)
if not xs:
    sys.exit(1)
x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
k = (x1 - x0) / 100.0  # pixels per metre
def at(e, n):  # metres east and north of the square's north-west corner
    return "%d %d" % (round(x0 + e * k), round(y0 - n * k))
# Up from the top edge, east above the bow-tie, down into the gap between
# its halves (clear of its edges, which the clicks would snap to) and back
# to the square's east edge.
print(at(50, 0), at(50, 50), at(170, 50), at(170, -20), at(100, -50))
PY
) || true
[ ${#points[@]} -eq 10 ] || { shot failed; fail "the square is not on the map"; app_stop; exit 1; }

for i in 0 2 4 6; do
  act_and_wait "point $((i / 2 + 1))" tap "${points[$i]}" "${points[$((i + 1))]}"
done
window_still
shot before-close
act_and_wait "the line closed" tap "${points[8]}" "${points[9]}"
window_still
shot closed
# The card across the top of the map: its title, where the open line showed
# nothing, must read "Invalid geometry!".
card() { convert "xwd:$scratch/$1.xwd" -crop 210x26+258+73 +repage "$scratch/$1-card.png"; }
card before-close && card closed || fail "cannot cut the card"
if [ "$write" = --write-golden ]; then
  mkdir -p "$(dirname "$golden")" && cp "$scratch/closed-card.png" "$golden"
else
  same() { local d; d=$(compare -metric AE -fuzz 10% "$1" "$golden" null: 2>&1); [ "${d%%.*}" -le 40 ] 2> /dev/null; }
  same "$scratch/before-close-card.png" && fail "the open line already had a card"
  same "$scratch/closed-card.png" || fail "closing the line did not say Invalid geometry!"
fi
# Nothing was offered to save: the layer keeps both parcels as they were.
parcels > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || { diff "$scratch/before.txt" "$scratch/after.txt"; fail "the layer changed"; }
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
if [ $status -ne 0 ]; then
  tail -n 20 "$scratch/out.txt"
fi
app_stop
exit $status

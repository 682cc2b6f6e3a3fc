#!/usr/bin/env bash
# Rasters the readers refuse, in the running program: a project holding a
# DEFLATE GeoTIFF and a 12-bit JPEG (both by gdal_translate) beside a plain
# GeoTIFF opens with the warning card of the last refusal at the top of the
# window, the plain raster drawn; the project the program saves at Exit still
# holds the refused layers, so a file the program cannot read costs the
# project nothing. Read from xwd screenshots and the saved project file.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v gdal_translate > /dev/null || { echo "FAIL: gdal_translate (gdal-bin) is missing"; exit 1; }
xvfb_start

mkdir -p "$scratch/root" "$scratch/project"
window_place 1000 700
cd "$scratch/project"
gdal_create -q -of GTiff -outsize 40 30 -bands 3 -burn 30 -burn 200 -burn 90 plain.tif || { echo "FAIL: gdal_create"; exit 1; }
gdal_translate -q -co COMPRESS=DEFLATE plain.tif deflate.tif || { echo "FAIL: gdal_translate"; exit 1; }
gdal_translate -q -of JPEG -ot UInt16 -b 1 plain.tif twelve.jpg || { echo "FAIL: gdal_translate"; exit 1; }
rm -f ./*.aux.xml
cd - > /dev/null
{
  printf 'Begin Project\r\n\tName=Refused\r\n\tScale=500\r\n\tEast=20\r\n\tNorth=15\r\n'
  printf '\tBegin RasterTif\r\n\t\tName=Plain\r\n\t\tSource=plain.tif\r\n\t\tVisible=1\r\n\tEnd RasterTif\r\n'
  printf '\tBegin RasterJpg\r\n\t\tName=Twelve\r\n\t\tSource=twelve.jpg\r\n\t\tVisible=1\r\n\tEnd RasterJpg\r\n'
  printf '\tBegin RasterTif\r\n\t\tName=Deflate\r\n\t\tSource=deflate.tif\r\n\t\tVisible=1\r\n\tEnd RasterTif\r\n'
  printf 'End Project\r\n'
} > "$scratch/project/Refused.rvp"

# The warning card over the plain raster's colour on the map.
card_and_map() {
  xwd -id "$window" -silent > "$scratch/shot.xwd" 2> /dev/null \
    && $python "$(dirname "$xwd_py")/warning_card.py" "$scratch/shot.xwd" --colour 30 200 90 500
}

app_start "$program" "$scratch/project/Refused.rvp"
app_window
until_done card_and_map || fail "no warning card over the drawn plain raster"

# Escape hides the menu, the second opens the exit panel, whose Exit button
# (the left half of the centred panel) saves the project and ends.
xdotool key --window "$window" Escape; sleep 0.3
xdotool key --window "$window" Escape; sleep 0.5
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
xdotool mousemove --window "$window" $((w / 2 - w / 20)) $((h / 2 + h / 40)) click 1
ended() { ! kill -0 "$app_pid" 2> /dev/null; }
until_done ended || fail "still running after Exit"
app_stop
for name in Plain Twelve Deflate; do
  grep -q "Name=$name" "$scratch/project/Refused.rvp" || fail "the saved project lost the layer $name"
done
grep -q "ID=" "$scratch/project/Refused.rvp" || fail "the project was not saved at Exit"
[ $status -eq 0 ] || { grep -n "Begin\|Name=" "$scratch/project/Refused.rvp"; tail -n 20 "$scratch/out.txt"; }
exit $status

#!/usr/bin/env bash
# A KML import in the running program (Xvfb): three placemarks without any
# style and two without geometry (attributes only), imported from the
# project manager's Import page into a new project. The imported layer has
# a class in the saved project and its points are drawn (coloured pixels
# where the map was blank); the message list says how many placemarks were
# left out (tesseract reads it). The window is 1340x860: the left panel is
# 280 pixels wide and a row 70 high; the page's button bar is y 825.
set -u
program=$1
source "$(dirname "$0")/../../support/xvfb_common.sh"
needs ogrinfo tesseract
root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root/Aaa"
printf 'Begin Project\n\tName=Aaa\n\tScale=5000\n\tEast=1\n\tNorth=2\nEnd Project\n' > "$root/Aaa/Aaa.rvp"
printf 'Begin Settings\n\tLastProject=%s\nEnd\n' "$root/Aaa/Aaa.rvp" > "$root/Ravolin.settings"
placemark() { # name, point or "" for none
  printf '<Placemark><name>%s</name><ExtendedData><Data name="owner"><value>o-%s</value></Data></ExtendedData>%s</Placemark>\n' \
    "$1" "$1" "${2:+<Point><coordinates>$2</coordinates></Point>}"
}
{ echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Folder><name>Wells</name>'
  placemark w1 "21.6275,47.5305"
  placemark note1 ""
  placemark w2 "21.6285,47.5300"
  placemark note2 ""
  placemark w3 "21.6280,47.5295"
  echo '</Folder></Document></kml>'
} > "$root/0wells.kml"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still
text_at() { $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" "$2" "$3" "$4" "$5"; }
trace() { [ -n "${E2E_TRACE:-}" ] && convert "xwd:$scratch/$1.xwd" "$E2E_TRACE/$1.png"; true; }
# Pixels of the map area that are not the blank map's white or grey.
coloured() {
  $python - "$scratch/$1.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load
w, h, bpl, px = load(sys.argv[1])
n = 0
for y in range(140, 790, 2):
    row = px[y * bpl:(y + 1) * bpl]
    for x in range(300, min(w, 1300), 2):
        b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
        n += max(r, g, b) - min(r, g, b) > 20
print(n)
PY
}

press_until_page 105 105 || fail "Projects did not open"
until_done window_still
step "175,105,Import tab"
step "140,175,File based project"
kml_row() {
  shot listing || return 1
  local y
  for y in $(seq 140 70 770); do
    text_at listing 0 $y 280 $((y + 40)) | grep -qi "wells.kml" && { echo $((y + 35)); return 0; }
  done
  return 1
}
row=
until_done eval 'row=$(kml_row)' || fail "the selector does not list the KML"
step "140,${row:-595},0wells.kml"
step "140,825,Import"
new="$root/0wells/0wells.rvp"
until_done test -s "$new" || fail "no project made by the import"
until_done grep -q "LastProject=$new" "$root/Ravolin.settings" || fail "the new project is not the open one"
# The import runs on a worker behind its progress card.
until_done eval 'shot imported && ! text_at imported 390 70 950 135 | grep -qi "importing"' \
  || fail "the import did not end"
tr -d '\r' < "$new" | sed -n '/Begin VectorMap/,/End VectorMap/p' | grep -q "Begin Class" \
  || fail "the imported layer has no class: $(tr -d '\r' < "$new" | head -c 600)"
# A loaded machine may show the emptied map for a while before the points.
drawn=
until_done eval 'shot imported && drawn=$(coloured imported) && [ "${drawn:-0}" -gt 20 ]' \
  || fail "the imported points are not drawn ($drawn coloured pixels)"
trace imported
# The message list (the menu's Software, its Messages row) holds the
# import's note of the placemarks left out.
step "60,25,Layers closed"
step "140,525,Software"
step "140,175,Messages"
shot messages
trace messages
seen=$(text_at messages 0 70 280 490)
echo "$seen" | tr '\n' ' ' | grep -qi "2 placemarks" \
  || fail "no message counts the placemarks without geometry: $seen"
layer=$(ls "$root/0wells/"*.map 2> /dev/null | head -n 1)
[ -n "$layer" ] || fail "no layer file in the new project: $(ls "$root/0wells")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

#!/usr/bin/env bash
# The table report of a long layer, made from the running program in a real
# X server driven by xdotool. The sample project's Trees hold 150 trees
# (ogr2ogr from a CSV), each named by its own species R001 to R150. The
# Info set's "Table" shows the layer's grid, its "Report" the report
# settings, where the paper size is set to A3 and "Generate PDF" writes the
# report into the project folder. pdftotext -bbox reads the pages: each page
# but the last is filled to its bottom margin (A3 is 841.89 x 1190.55
# points, the margin half an inch, a row twice the 11-point font), and every
# tree ogrinfo counts in the layer is in the report once.
# The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo pdftotext
xvfb_start
project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project" "$scratch/bin"
window_place 1000 700
# The seeding copies only what is missing: these Trees stay.
$python - "$scratch/trees.csv" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("Species,Height,WKT\n")
    for i in range(1, 151):
        f.write("R%03d,%d.5,POINT (%d %d)\n" % (i, i % 30, 547000 + i, 5264200 + i))
PY
ogr2ogr -f "ESRI Shapefile" "$project/Trees.shp" "$scratch/trees.csv" -nln Trees -a_srs EPSG:32634 \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -lco SPATIAL_INDEX=NO || { echo "FAIL: ogr2ogr"; exit 1; }
trees=$(ogrinfo -ro -so -al "$project/Trees.shp" | sed -n 's/^Feature Count: //p')
[ "$trees" = 150 ] || { echo "FAIL: the layer holds $trees trees"; exit 1; }
# The document viewer records what it was asked to open.
opened="$scratch/opened.txt"
printf '#!/bin/sh\necho "$1" >> "%s"\n' "$opened" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
PATH="$scratch/bin:$PATH" app_start "$program"
app_window
app_wait_settings || fail "no settings file"
window_still

find_click() {
  local at
  at=$(until_done label_place "$2" $3 $4 $5 $6) || { fail "no $1 on screen"; return 1; }
  click "$1" $at
}

key "the main menu hidden" Escape
# "Table" is the fifth unit of the Info set's bar; the layer selector the
# side panel's second row, "Trees" the first row of its list.
click "the table panel" 315 665
click "the layer list" 860 105
click "Trees chosen" 500 175
click "the table panel again" 315 665
find_click "the table's Report button" "Report" 720 600 1000 700 || exit 1
find_click "the paper size" "Size" 720 70 1000 600 || exit 1
find_click "A3" "A3" 0 0 1000 700 || exit 1
find_click "Generate PDF" "Generate PDF" 720 560 1000 700 || exit 1
pdf="$project/Report.pdf"
until_done test -s "$opened" || fail "the viewer was not asked to open the report"
[ "$(head -n1 "$opened" 2> /dev/null)" = "$pdf" ] || fail "the viewer opened '$(head -n1 "$opened" 2> /dev/null)'"
if [ -s "$pdf" ]; then
  pdftotext -bbox "$pdf" "$scratch/boxes.html" 2> /dev/null || fail "pdftotext cannot read the report"
  $python - "$scratch/boxes.html" "$trees" <<'PY' || fail "the report's pages"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
want = ["R%03d" % i for i in range(1, int(sys.argv[2]) + 1)]
pages = re.findall(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', text, re.S)
ok = True
if not pages or any(abs(float(w) - 297 / 25.4 * 72) > 1 or abs(float(h) - 420 / 25.4 * 72) > 1 for w, h, _ in pages):
    print("not A3 pages:", [(w, h) for w, h, _ in pages])
    ok = False
margin, font = 36.0, 11.0
row = 2 * font
names = []
for n, (w, h, body) in enumerate(pages, 1):
    words = re.findall(r'<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>', body)
    names += [t for _, _, t in words if re.fullmatch(r"R\d{3}", t)]
    if n == len(pages) or not words:
        continue
    free = (float(h) - margin) - max(float(y) for _, y, _ in words)
    print("page %d: %.1f points left above the bottom margin" % (n, free))
    if not (-font / 2 < free < row):
        ok = False
if len(pages) < 2:
    print("the report is not long enough to break: %d page(s)" % len(pages))
    ok = False
if sorted(names) != want:
    missing = sorted(set(want) - set(names))
    twice = sorted({t for t in names if names.count(t) > 1})
    print("trees missing:", missing[:10], "twice:", twice[:10], "rows:", len(names))
    ok = False
sys.exit(0 if ok else 1)
PY
else
  fail "no table report in the project folder"
fi
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

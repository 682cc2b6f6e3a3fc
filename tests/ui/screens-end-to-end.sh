#!/usr/bin/env bash
# Screens a user reads, in the running program on a screen of WxH (the
# window fits it): texts too long for their rows keep their start, which is
# what tells the rows apart.
#   a held tool button whose label is cut shows its whole name in a tip.
#   Info on the map: the photo's hit row reads from its start, the bands
#   GDAL gives at the position the first row names; a record opened from
#   the hits: its action buttons' labels read whole.
#   the GNSS settings page: no scroll hint over its rows or its bottom bar.
#   projection search: "1989" finds systems whose names differ only at their
#   start; the first row's name, read by tesseract from its box, begins with
#   the first word of a name from the shipped list, and its ink stays
#   inside the row. Searches of one match, a few and none leave the panel
#   empty under their rows (python counts them in the list); a search of
#   more than a page ends in a bar reading "Next".
#   the map's bottom bar: the Select button names both its halves, the tool
#   and the options behind its "..." square.
#   Zoom all (View set) keeps the whole extent, the sample's photo, clear of
#   the scale bar at the map's bottom left: the photo's lowest row lies
#   above the bar's text.
#   the printed map (View set, PDF, with the coordinate grid): poppler's
#   pdftoppm draws the page at 10 pixels a millimetre; the grid's labels
#   inside the frame's left edge (three at least) are 2.5 mm high or more, and tesseract
#   reads a unit after the scale bar's last number.
#   the layer list: a hidden layer's visibility box looks apart from a
#   shown one's; a GeoTIFF's page shows the No Data value its file holds,
#   its No Data pixels show the map under them, and its page's header
#   holds the project's and the layer's names on lines of their own.
#   names longer than their rows (the sample's tree layer and its class,
#   renamed in the project file to single words, the paths' to names with
#   blanks): the layer list's and the class list's rows read from the
#   name's start, their ink short of the check box; held, the tree layer's
#   row shows its whole name in a tip. The check boxes are one square,
#   empty until tapped, ticked after, empty again after a second tap.
#   a vector layer's page: the last tabs and the field tools read whole.
#   tool bars keep to their own areas: the layer list's bar under the left
#   panel, as it opens and dragged along (it scrolls), leaves the map's bar
#   beside it as it was under the menu.
#   a new area layer: a polygon shapefile (ogr2ogr) around the sample
#   project, dropped on the map with the layer manager open, lands on top;
#   the blue pond of the photo under it still shows through its fill.
# Every look is shot again until what it expects shows (check_until,
# find_row): on a loaded machine the program may still be drawing.
set -u
program=$1
size=${2:-1400x900}
drop=$3
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
command -v pdftoppm > /dev/null || { echo "FAIL: pdftoppm (poppler-utils) is missing"; exit 1; }
command -v tesseract > /dev/null || { echo "FAIL: tesseract (tesseract-ocr) is missing"; exit 1; }
support="$(dirname "$xwd_py")"
xvfb_start "$size"
app_start "$program"
app_window
app_wait_settings
# The menu, not the splash, before the first look.
until_done eval '[ -n "$(left_body)" ]'
# Shoots NAME and runs the check (a function reading the shot) until it
# passes or the wait runs out: on a loaded machine the program may still be
# drawing what the check reads. The last try's words are shown.
check_until() {
  local name=$1 out end=$((SECONDS + e2e_wait))
  shift
  while :; do
    shot "$name"
    out=$("$@" 2>&1) && { printf '%s\n' "$out"; return 0; }
    [ $SECONDS -ge $end ] && { printf '%s\n' "$out"; return 1; }
    sleep 0.1
  done
}
read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
# The Select button stands at x 630 to 770 of the bottom bar; its labels
# fill the bar's last 26 rows.
look() {
  $python - "$scratch/bar.xwd" "$support" "$wh" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
h = int(sys.argv[3])
text = read(sys.argv[1], (626, h - 26, 770, h))
print("the Select button reads: %r" % text.strip())
sys.exit(0 if "Select" in text and "Options" in text else 1)
PY
}
check_until bar look || fail "the Select button's labels"
# A cut label shows whole while it is held: the tool-set button right of
# Draw reads "...", and a long press opens a tip beside it whose text
# begins with what the button shows and goes on past it; letting go closes
# the tip and leaves its place as it was.
held_x=732
look() {
  $python - "$scratch/unheld.xwd" "$support" $held_x <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
x = int(sys.argv[3])
label = read(sys.argv[1], (x - 35, 48, x + 35, 70)).strip()
print("the button reads %r" % label)
sys.exit(0 if label.endswith((".", "\u2026")) and len(re.sub(r"[.\u2026]+$", "", label)) >= 3 else 1)
PY
}
check_until unheld look || fail "the tool-set button's cut label"
xdotool mousemove --window "$window" $held_x 35 mousedown 1
look() {
  $python - "$scratch" "$support" $held_x <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load, pixel
d, x = sys.argv[1], int(sys.argv[3])
before, held = (load("%s/%s.xwd" % (d, n)) for n in ("unheld", "held"))
w, h = before[0], before[1]
label = read(d + "/unheld.xwd", (x - 35, 48, x + 35, 70)).strip()
# The tip: the box of pixels the press changed, off the button's own row.
box = [(px, py) for py in range(72, h) for px in range(0, w, 2) if pixel(before, px, py) != pixel(held, px, py)]
tip = (min(p[0] for p in box), min(p[1] for p in box), max(p[0] for p in box) + 2, max(p[1] for p in box) + 1) if box else None
text = read(d + "/held.xwd", tip).strip() if tip else ""
shown = re.sub(r"[.\u2026]+$", "", label)
print("the button reads %r; the tip %s reads %r" % (label, tip, text))
if tip:
    open(d + "/tip.txt", "w").write("%d %d %d %d" % tip)
sys.exit(0 if text.lower().startswith(shown.lower()) and len(text) > len(shown) else 1)
PY
}
check_until held look || fail "the held button's whole text"
xdotool mouseup 1
look() {
  $python - "$scratch" "$support" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
d = sys.argv[1]
before, after = (load("%s/%s.xwd" % (d, n)) for n in ("unheld", "released"))
x0, y0, x1, y1 = map(int, open(d + "/tip.txt").read().split())
left = sum(1 for py in range(y0, y1) for px in range(x0, x1) if pixel(before, px, py) != pixel(after, px, py))
print("pixels of the tip's place unlike before the press: %d" % left)
sys.exit(0 if left == 0 else 1)
PY
}
[ -f "$scratch/tip.txt" ] && { check_until released look || fail "the tip stays after the press"; }

# A record's action buttons: Info on the big parcel at the map's middle,
# its row in the list of hits (found by tesseract), then its buttons at the
# foot of the right panel read whole, none of them cut to "...".
act_and_wait "the hits" xdotool mousemove --window "$window" $(((280 + ww) / 2)) $((wh / 2)) click 1
look() {
  $python - "$scratch/hits.xwd" "$support" "$ww" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load
h, w = load(sys.argv[1])[1], int(sys.argv[3])
for top in range(140, h - 69, 70):
    if re.search(r"\bA-2\b", read(sys.argv[1], (w - 280, top, w, top + 70)).split("\n")[0]):
        print(top + 35)
        sys.exit(0)
sys.exit(1)
PY
}
hit=$(check_until hits look)
[ -n "$hit" ] || fail "no row of the parcel among the hits"
# The hits read from their start: the photo's row gives the pixel's bands
# as GDAL reads the sample's photo at the position the first row names.
look() {
  $python - "$scratch/hits.xwd" "$support" "$ww" "$RAVOLIN_DATA_ROOT/SampleProject/Ortho.tif" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from osgeo import gdal
from screen_text import read
from xwd import load
shot, w = sys.argv[1], int(sys.argv[3])
h = load(shot)[1]
where = read(shot, (w - 280, 70, w, 140)).replace(" ", "")
at = re.search(r"East:(\d+\.\d+)North:(\d+\.\d+)", where)
rows = [read(shot, (w - 280, top, w, top + 70)).strip().split("\n") for top in range(140, h - 69, 70)]
photo = next((r[0] for r in rows if len(r) > 1 and "Ortho" in r[-1]), "")
print("position %r; the photo's row %r" % (where.strip(), photo))
# Its kind icon may read as a letter or two before the text.
if not at or not re.match(r"\S{0,3}\s*R:", photo):
    sys.exit(1)
ds = gdal.Open(sys.argv[4])
x0, dx, _, y0, _, dy = ds.GetGeoTransform()
col, line = (float(at.group(1)) - x0) / dx, (float(at.group(2)) - y0) / dy
# The pixel or a neighbour, for a position on a pixel's edge.
near = [tuple(int(ds.GetRasterBand(b).ReadAsArray(c, l, 1, 1)[0][0]) for b in (1, 2))
        for c in {int(col), int(col + 0.02), int(col - 0.02)} for l in {int(line), int(line + 0.02), int(line - 0.02)}]
got = re.search(r"R:\s*(\d+)\s*G:\s*(\d+)", photo)
sys.exit(0 if got and (int(got.group(1)), int(got.group(2))) in near else 1)
PY
}
check_until hits look || fail "the Info rows"
act_and_wait "the record" xdotool mousemove --window "$window" $((ww - 140)) "${hit:-0}" click 1
look() {
  $python - "$scratch/record.xwd" "$support" "$ww" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load, pixel
img = load(sys.argv[1])
h, w = img[1], int(sys.argv[3])
# The buttons' rows: the green ones under the record's fields.
green = lambda y: sum((lambda p: p[1] > p[0] + 15 and p[1] > p[2] + 15)(pixel(img, x, y))
                      for x in range(w - 270, w - 10, 5)) > 30
top = next((y for y in range(140, h) if green(y)), h)
text = read(sys.argv[1], (w - 280, top, w, h), 3, invert=True)
words = re.findall(r"[A-Za-z][A-Za-z.\u2026]*", text)
print("the buttons (rows %d..%d) read %s" % (top, h, words))
cut = [x for x in words if x.endswith((".", "\u2026"))]
sys.exit(0 if len(words) >= 6 and not cut else 1)
PY
}
check_until record look || fail "the record's action buttons"

# The left panel is 280 pixels wide, a row 70 high, at every window size.
# The GNSS settings page holds its tab pages side by side: no hint of the
# pages off view is drawn over the shown page's rows, and the left panel's
# earlier pages below draw no hint over its bottom bar: orange (the accent)
# at the page's right edge only where a section's bar crosses the page,
# none on the bottom bar.
press_until_page 105 455 || fail "Settings did not open"
until_done window_still
step "105,385,GNSS"
look() {
  $python - "$scratch/gnss.xwd" "$support" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
h = img[1]
orange = lambda x, y: (lambda p: p[0] > 170 and 80 < p[1] < 170 and p[2] < 80)(pixel(img, x, y))
edge = [y for y in range(140, h - 70) if any(orange(x, y) for x in range(256, 280)) and not orange(140, y)]
bar = [(x, y) for y in range(h - 70, h) for x in range(0, 280) if orange(x, y)]
print("hint rows at the page's right edge: %s; orange pixels on the bottom bar: %d" % (edge[:5], len(bar)))
sys.exit(0 if not edge and not bar else 1)
PY
}
check_until gnss look || fail "scroll hints over the GNSS page"
step "25,35,back to Settings"
step "25,35,back to the menu"
press_until_page 105 105 || fail "Projects did not open"
until_done window_still
step "35,105,New tab"
step "140,385,Area survey"
step "140,245,Projection"
step "140,105,Search"
xdotool type --window "$window" --delay 60 "1989"
xdotool key --window "$window" Return
look() {
  $python - "$scratch/search.xwd" "$support" "$(dirname "$0")/../../Userdir/Projection/Grid.txt" <<'PY'
import csv, difflib, os, re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
# The first words the rows may begin with: of the datum names in the
# shipped list that hold the phrase.
with open(sys.argv[3], newline="", encoding="utf-8") as f:
    starts = {r["DatumName"].split()[0] for r in csv.DictReader(f, delimiter="\t")
              if "1989" in r["DatumName"] + r["GridName"] and r["DatumName"].split()}
# The first result row's name line, under the search input.
text = read(sys.argv[1], (4, 212, 276, 250)).strip()
words = re.findall(r"[A-Za-z0-9]+", text)
print("first row reads: %r; names start with %s" % (text, sorted(starts)))
# tesseract may misread a letter of the small text: a close match counts.
close = words and any(difflib.SequenceMatcher(None, words[0].lower(), s.lower()).ratio() >= 0.8 for s in starts)
sys.exit(0 if close and not text.startswith((".", "\u2026")) else 1)
PY
}
check_until search look || fail "projection search rows"
# Other searches: one match, a few, none. Under the result rows (as many
# as python finds in the shipped list) the panel is empty to its foot: no
# bar of blank cells for pages there are none of. A search whose matches
# fill more than a page ends in a bar that reads "Next".
grid_txt="$(dirname "$0")/../../Userdir/Projection/Grid.txt"
search_for() {
  step "140,105,back to the projection menu"
  step "140,105,Search"
  xdotool type --window "$window" --delay 60 "$1"
  # The typed text drawn before the search goes: on a starved machine a
  # still window may only mean the program has not run yet.
  until_done window_still
  act_and_wait "the search for $1" xdotool key --window "$window" Return
  until_done window_still
}
for phrase in Amersfoort EOV qzxj; do
  search_for "$phrase"
  look() {
    $python - "$scratch/found-$phrase.xwd" "$support" "$grid_txt" "$phrase" <<'PY'
import csv, sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
h = img[1]
words = sys.argv[4].lower().split()
with open(sys.argv[3], newline="", encoding="utf-8") as f:
    found = sum(1 for r in csv.DictReader(f, delimiter="\t")
                if all(any(w in (r[k] or "").lower() for k in ("EpsgCode", "Country", "GridName", "DatumName"))
                       for w in words))
shown = min(found, 15)
# Rows of 70 under the header, the "Searching" row and the search input.
# The panel is 276 to 280 pixels wide by the window's size.
ink = lambda top: sum(1 for y in range(top + 5, top + 65, 2) for x in range(4, 270, 2) if max(pixel(img, x, y)) < 90)
rows = [ink(210 + 70 * i) for i in range(shown) if 210 + 70 * i + 70 <= h]
foot = 210 + 70 * shown
under = {pixel(img, x, y) for y in range(foot + 2, h, 2) for x in range(0, 274, 3)}
print("%d matches; ink of the shown rows %s; %d colours under them from row %d" % (found, rows, len(under), foot))
sys.exit(0 if all(n > 20 for n in rows) and len(under) <= 1 else 1)
PY
  }
  check_until "found-$phrase" look || fail "the rows under the '$phrase' results"
done
# The list dragged to its end: the pager's bar at the panel's foot.
search_for 1989
for _ in 1 2; do
  xdotool mousemove --window "$window" 140 $((wh - 100)) mousedown 1 mousemove --window "$window" 140 $((wh / 2)) \
    mousemove --window "$window" 140 150 mousemove --window "$window" 140 80 mouseup 1
  until_done window_still
done
look() {
  $python - "$scratch/paged.xwd" "$support" "$wh" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
h = int(sys.argv[3])
text = read(sys.argv[1], (0, h - 70, 280, h), 3, invert=True)
print("the last row reads %r" % text.strip())
sys.exit(0 if "Next" in text else 1)
PY
}
check_until paged look || fail "the pager under a long result"

# A fresh start leaves the new-project panel behind: the menu again. The
# sample's tree layer and its class get names longer than their rows.
app_stop
# The tree layer's are single words, the paths' have blanks.
long_layer=Tree-survey-2026-north-slope-plots
long_class=Tree-survey-2026-class-of-old-oaks
blank_layer="Paths of the north slope survey in 2026"
blank_class="Paths along the old oak stands"
sed -i "s/^\([[:space:]]*\)Name=Trees\r\?$/\1Name=$long_layer/; s/^\([[:space:]]*\)Label=Trees\r\?$/\1Label=$long_class/
  s/^\([[:space:]]*\)Name=Paths\r\?$/\1Name=$blank_layer/; s/^\([[:space:]]*\)Label=Paths\r\?$/\1Label=$blank_class/" \
  "$RAVOLIN_DATA_ROOT/SampleProject/SampleProject.rvp"
grep -q "Name=$long_layer" "$RAVOLIN_DATA_ROOT/SampleProject/SampleProject.rvp" || fail "the tree layer was not renamed"
grep -q "Label=$blank_class" "$RAVOLIN_DATA_ROOT/SampleProject/SampleProject.rvp" || fail "the paths' class was not renamed"
# The settings are written again after the splash, by the first frame.
rm -f "$RAVOLIN_DATA_ROOT/Ravolin.settings"
app_start "$program"
app_window
app_wait_settings
until_done eval '[ -n "$(left_body)" ]'
until_done window_still
read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
step "455,35,View set,window"
act_and_wait "Zoom all" xdotool mousemove --window "$window" 315 $((wh - 35)) click 1
look() {
  $python - "$scratch/zoomed.xwd" "$support" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
w, h = img[0], img[1]
bar = h - 70  # the top of the tool bar under the map
photo = [y for y in range(72, bar) if any(
    (lambda p: p[1] > p[0] + 15 and p[1] > p[2] + 30)(pixel(img, x, y)) for x in range(300, w - 20, 4))]
text = [y for y in range(bar - 80, bar) if any(max(pixel(img, x, y)) < 60 for x in range(282, 330))]
print("photo rows %s..%s, scale bar text from row %s" % (photo[0] if photo else None, photo[-1] if photo else None,
                                                        text[0] if text else None))
sys.exit(0 if photo and text and photo[-1] < text[0] else 1)
PY
}
check_until zoomed look || fail "Zoom all puts the extent under the scale bar"

# The PDF panel opens at the window's right edge; its grid box, then its
# Print to Pdf button.
touch "$scratch/before-pdf"
step "945,$((wh - 35)),PDF panel,window"
step "$((ww - 25)),605,Print coordinate grid,window"
xdotool mousemove --window "$window" $((ww - 140)) $((wh - 35)) click 1
newest_pdf() { pdf=$(find "$RAVOLIN_DATA_ROOT" -name '*.pdf' -newer "$scratch/before-pdf" | head -n1); [ -n "$pdf" ] && pdfinfo "$pdf" > /dev/null 2>&1; }
until_done newest_pdf || fail "no PDF was written"
pdftoppm -r 254 -gray "$pdf" "$scratch/page" 2> /dev/null || fail "pdftoppm cannot read $pdf"
$python - "$scratch"/page*.pgm <<'PY' || fail "the printed grid labels or scale bar"
import os, re, subprocess, sys, tempfile
data = open(sys.argv[1], "rb").read()
parts = data.split(None, 4)
w, h, px = int(parts[1]), int(parts[2]), parts[4]
dark = lambda x, y: px[y * w + x] < 100
# Rows with ink in the band just inside the frame's left edge, where the
# northing labels stand; each run of rows is one label (ticks are 1 px).
band = range(int(w * 0.056), int(w * 0.12))
# Above the north arrow at the frame's bottom left.
rows = [y for y in range(int(h * 0.12), int(h * 0.85)) if any(dark(x, y) for x in band)]
runs, start = [], None
for a, b in zip(rows, rows[1:] + [None]):
    start = a if start is None else start
    if b != a + 1:
        runs.append(a - start + 1)
        start = None
tall = sorted(runs)[-3] if len(runs) >= 3 else 0
print("label heights (mm): %s" % [r / 10.0 for r in runs])
# The scale bar: the cell at the page's bottom left.
x0, y0, x1, y1 = int(w * 0.05), int(h * 0.935), int(w * 0.40), int(h * 0.952)
crop = b"".join(px[y * w + x0:y * w + x1] for y in range(y0, y1))
with tempfile.NamedTemporaryFile(suffix=".pgm", delete=False) as f:
    f.write(b"P5 %d %d 255\n" % (x1 - x0, y1 - y0) + crop)
text = subprocess.run(["timeout", "30", "tesseract", f.name, "-", "--psm", "6"], capture_output=True, text=True).stdout
os.unlink(f.name)
print("scale bar reads: %r" % text.strip())
sys.exit(0 if tall >= 25 and re.search(r"\d\s*m\b", text) else 1)
PY
xdotool key --window "$window" Escape
until_done window_still

cat > "$scratch/cover.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"cover"},"geometry":{"type":"Polygon","coordinates":[[[546700,5264000],[547500,5264000],[547500,5264600],[546700,5264600],[546700,5264000]]]}}
]}
JSON
ogr2ogr -f "ESRI Shapefile" -a_srs "$RAVOLIN_DATA_ROOT/SampleProject/Parcels.prj" "$scratch/Cover.shp" "$scratch/cover.json" \
  || { echo "FAIL: ogr2ogr"; exit 1; }
# Pixels of the map (right of the left panel) where blue leads, the pond,
# which a light fill of any hue leaves blue; and the map's mean colour.
pond() {
  shot "$1"
  $python - "$scratch/$1.xwd" "$support" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
w, h = img[0], img[1]
seen = [pixel(img, x, y) for y in range(80, h - 80, 3) for x in range(290, w - 10, 3)]
print(sum(1 for p in seen if p[2] > p[0] + 20 and p[2] > p[1] + 5),
      *(sum(p[i] for p in seen) // len(seen) for i in range(3)))
PY
}
read -r before br bg bb < <(pond before)
[ "${before:-0}" -gt 50 ] || fail "no pond on the map before the drop (${before:-none})"
press_until_page 105 175 || fail "Layers did not open"
until_done window_still
read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
# Tool bars keep to their own areas: the layer list's bar under the left
# panel leaves the map's bar beside it as it was under the menu, and so
# does a drag along it, which scrolls it when its buttons do not fit.
# The shots: under the menu, now, and (when given) before the drag.
bars_apart() {
  $python - "$scratch" "$support" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
a, b, *c = (load("%s/%s.xwd" % (sys.argv[1], n)) for n in sys.argv[3:])
w, h = a[0], a[1]
# The map's bar: right of the left panel's edge, short of a right panel.
bar = [(x, y) for y in range(h - 70, h) for x in range(282, min(w - 282, 760))]
moved = sum(1 for x, y in bar if pixel(a, x, y) != pixel(b, x, y))
left = sum(1 for y in range(h - 70, h, 2) for x in range(0, 280, 2) if c and pixel(c[0], x, y) != pixel(b, x, y))
print("%s: %d pixels of the map's bar unlike under the menu; the left bar moved in %d" % (sys.argv[4], moved, left))
sys.exit(0 if moved == 0 and (left > 0 or not c) else 1)
PY
}
check_until layers-bar bars_apart before layers-bar || fail "the layer list's tool bar draws over the map's"
act_and_wait "the dragged bar" xdotool mousemove --window "$window" 260 $((wh - 35)) mousedown 1 \
  mousemove --window "$window" 180 $((wh - 35)) mousemove --window "$window" 100 $((wh - 35)) \
  mousemove --window "$window" 10 $((wh - 35)) mouseup 1
until_done window_still
check_until layers-dragged bars_apart before layers-dragged layers-bar || fail "the dragged tool bar draws over the map's"
act_and_wait "the dropped layer" "$drop" "$window" $((ww / 2 + 140)) $((wh / 2)) "$scratch/Cover.shp" > /dev/null
# The layer is drawn: the map's mean colour moved towards its fill.
drawn() {
  read -r after ar ag ab < <(pond after)
  [ $(( (ar - br) * (ar - br) + (ag - bg) * (ag - bg) + (ab - bb) * (ab - bb) )) -ge 9 ]
}
until_done drawn
[ $(( (ar - br) * (ar - br) + (ag - bg) * (ag - bg) + (ab - bb) * (ab - bb) )) -ge 9 ] \
  || fail "the dropped layer is not drawn: mean $br,$bg,$bb before, $ar,$ag,$ab after"
# An opaque fill leaves no pond, or (a blue hue) paints the whole map.
[ "${after:-0}" -ge $((before / 2)) ] && [ "${after:-0}" -le $((before * 2)) ] \
  || fail "the new layer hides the map under it: pond pixels ${before} before, ${after:-none} after"

# Shown and hidden layers: the first row's visibility box (its left square,
# seven tenths of the row) pressed; the box's look before and after differs
# in a good part of its pixels, not only in a shade.
shot shown
act_and_wait "hiding the first layer" xdotool mousemove --window "$window" 30 95 click 1
look() {
  $python - "$scratch" "$support" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
a, b = (load("%s/%s.xwd" % (sys.argv[1], n)) for n in ("shown", "hidden"))
box = [(x, y) for y in range(74, 123) for x in range(4, 53)]
lum = lambda p: (p[0] * 3 + p[1] * 6 + p[2]) / 10
apart = sum(1 for x, y in box if abs(lum(pixel(a, x, y)) - lum(pixel(b, x, y))) > 80) / len(box)
print("the visibility box changed in %.0f %% of its pixels" % (100 * apart))
sys.exit(0 if apart >= 0.08 else 1)
PY
}
check_until hidden look || fail "the hidden layer's icon reads like the shown one's"

# The rows of a page, 70 pixels each under the header and the tabs; the
# middle of the row whose first line holds the given words, by tesseract.
find_row() {
  local at end=$((SECONDS + e2e_wait))
  while :; do
    shot rows
    at=$(find_row_in "$@")
    [ -n "$at" ] && { echo "$at"; return 0; }
    [ $SECONDS -ge $end ] && return 1
  done
}
find_row_in() {
  $python - "$scratch/rows.xwd" "$support" "$1" "$2" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load
h = load(sys.argv[1])[1]
for top in range(int(sys.argv[4]), h - 69, 70):
    text = read(sys.argv[1], (0, top, 280, top + 70))
    # The kind icon before a name may read as a letter or two.
    if re.search(r"\b%s\b" % sys.argv[3], text.strip().split("\n")[0], re.I):
        print(top + 35)
        break
PY
}
# A GeoTIFF (gdal_translate) whose file names its No Data value: its layer
# page shows that value in the No Data row, as gdalinfo reads it. On the
# map its No Data block (the first three rows and columns, as numpy reads
# them with GDAL's mask) leaves what was drawn under it, while its other
# pixels are drawn over the map. Its name is longer than the page's
# header: the header's project line and layer name stay apart, each read
# from its start.
dem=dem-northern-slope-survey-2026
$python - "$scratch/dem.asc" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("ncols 20\nnrows 20\nxllcorner 546950\nyllcorner 5264150\ncellsize 10\nNODATA_value -9999\n")
    for r in range(20):
        f.write(" ".join("-9999" if r < 3 and c < 3 else str(100 + r + c) for c in range(20)) + "\n")
PY
gdal_translate -q -of GTiff -ot Float32 -a_nodata -9999 -a_srs "$RAVOLIN_DATA_ROOT/SampleProject/Parcels.prj" \
  "$scratch/dem.asc" "$scratch/$dem.tif" || { echo "FAIL: gdal_translate"; exit 1; }
nodata=$(gdalinfo "$scratch/$dem.tif" | sed -n 's/.*NoData Value=//p' | head -n1)
act_and_wait "the dropped raster" "$drop" "$window" $((ww / 2 + 140)) $((wh / 2)) "$scratch/$dem.tif" > /dev/null
until_done window_still
# The list keeps the long name's start, where names differ.
row=$(find_row 'dem-nort\w*' 70)
[ -n "$row" ] || fail "no row of the dropped raster in the layer list"
shot dem
# The same view without the raster: its visibility box pressed.
act_and_wait "hiding the raster" xdotool mousemove --window "$window" 30 "${row:-0}" click 1
until_done window_still
shot undem
act_and_wait "showing the raster" xdotool mousemove --window "$window" 30 "${row:-0}" click 1
look() {
  $python - "$scratch" "$support" "$scratch/$dem.tif" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from osgeo import gdal
from xwd import load, pixel
a, b = (load("%s/%s.xwd" % (sys.argv[1], n)) for n in ("undem", "dem"))
w, h = a[0], a[1]
# The raster's place: the box of map pixels the drop changed.
moved = [(x, y) for y in range(72, h - 72) for x in range(282, w) if pixel(a, x, y) != pixel(b, x, y)]
if not moved:
    sys.exit("nothing drawn")
x0, y0 = min(p[0] for p in moved), min(p[1] for p in moved)
x1, y1 = max(p[0] for p in moved) + 1, max(p[1] for p in moved) + 1
ds = gdal.Open(sys.argv[3])
mask = ds.GetRasterBand(1).GetMaskBand().ReadAsArray()
rows, cols = mask.shape
kept = drawn = cells = blank = 0
for r in range(rows):
    for c in range(cols):
        # The inner half of each cell's place on screen.
        cx0, cx1 = x0 + (x1 - x0) * (4 * c + 1) // (4 * cols), x0 + (x1 - x0) * (4 * c + 3) // (4 * cols)
        cy0, cy1 = y0 + (y1 - y0) * (4 * r + 1) // (4 * rows), y0 + (y1 - y0) * (4 * r + 3) // (4 * rows)
        same = all(pixel(a, x, y) == pixel(b, x, y) for y in range(cy0, cy1) for x in range(cx0, cx1))
        if mask[r][c] == 0:
            blank += 1
            kept += same
        else:
            cells += 1
            drawn += not same
print("the raster at %d,%d..%d,%d: %d of %d No Data cells show the map under them, %d of %d others are drawn"
      % (x0, y0, x1, y1, kept, blank, drawn, cells))
# Other cells may lie under the opaque parcels drawn over the raster.
sys.exit(0 if blank and kept == blank and drawn >= cells // 2 else 1)
PY
}
check_until dem look || fail "the raster's No Data pixels"
until_done window_still
step "140,${row:-0},the raster's page"
look() {
  $python - "$scratch/page.xwd" "$support" "$RAVOLIN_DATA_ROOT/SampleProject/SampleProject.rvp" "$dem" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load, pixel
img = load(sys.argv[1])
project = next(l.split("=", 1)[1].strip() for l in open(sys.argv[3], encoding="utf-8") if l.strip().startswith("Name="))
# Rows of the header with text between its icons (a square each end), in
# runs: one per line of text. Text is what differs from the box's colour.
from collections import Counter
box = Counter(pixel(img, x, y) for y in range(2, 68, 3) for x in range(62, 212, 3)).most_common(1)[0][0]
apart = lambda p: max(abs(p[i] - box[i]) for i in range(3)) > 80
ink = [y for y in range(0, 70) if any(apart(pixel(img, x, y)) for x in range(62, 212))]
runs = []
for y in ink:
    if runs and y == runs[-1][1] + 1:
        runs[-1][1] = y
    else:
        runs.append([y, y])
texts = [read(sys.argv[1], (49, max(0, r0 - 3), 231, min(70, r1 + 4)), 3, invert=True).strip() for r0, r1 in runs]
print("the header's text lines %s read %s; the project %r, the layer %r" % (runs, texts, project, sys.argv[4]))
key = lambda t: re.sub(r"[^a-z0-9]", "", t.lower())
ok = len(runs) == 2 and key(texts[0]).startswith(key(project)[:6]) and key(texts[1]).startswith(key(sys.argv[4])[:6])
sys.exit(0 if ok else 1)
PY
}
check_until page look || fail "the raster page's header"
row=$(find_row "no\s*data" 140)
[ -n "$row" ] || fail "no No Data row on the raster's page"
look() {
  $python - "$scratch/rows.xwd" "$support" "${row:-0}" "$nodata" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load, pixel
img = load(sys.argv[1])
y = int(sys.argv[3])
# To the row's right edge (the panel's width follows the window's), where
# the value ends, and no further: the map beside it reads as ink.
right = next((x for x in range(200, 300) if min(pixel(img, x, y - 33)) <= 245), 276)
text = read(sys.argv[1], (0, y - 35, right, y + 35))
shown = re.sub(r"[\s,]", "", text.split("\n", 1)[-1]).replace("\u2014", "-").replace("\u2013", "-")
print("the No Data row reads %r; gdalinfo says %s" % (text.strip(), sys.argv[4]))
sys.exit(0 if re.search(r"(?<![\d.])%s(?![\d.])" % re.escape(str(int(float(sys.argv[4])))), shown) else 1)
PY
}
check_until rows look || fail "the No Data row does not show the file's value"

step "25,35,back to the layer list"

# A row whose name is longer than the row: read from the name's start, and
# its ink ends before the check box at the row's right end. The check box
# tapped: the same square either way (ink at its corners), empty until
# chosen (nothing inside it), ticked when chosen (dark ink inside); tapped
# again it is empty again.
# The check box of the row around y: the rightmost square of ink on the
# row's first line, against the row's colour; prints its box.
box_of() {
  $python - "$scratch/$1.xwd" "$support" "$2" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
top = int(sys.argv[3]) - 35
back = pixel(img, 200, top + 66)
ink = lambda x, y: max(abs(a - b) for a, b in zip(pixel(img, x, y), back)) > 40
band = range(top + 3, top + 46)
inked = lambda x: any(ink(x, y) for y in band)
# The rightmost run of inked columns as wide as a box: the panel's edge
# right of it is a line or two.
x1 = 278
while True:
    while x1 > 200 and not inked(x1):
        x1 -= 1
    x0 = x1
    while inked(x0 - 1):
        x0 -= 1
    if x1 - x0 >= 10 or x1 <= 200:
        break
    x1 = x0 - 1
ys = [y for y in band for x in range(x0, x1 + 1) if ink(x, y)]
print(x0, min(ys), x1, max(ys))
PY
}
long_row() {
  local box
  box=$(box_of "$1" "$2")
  $python - "$scratch/$1.xwd" "$support" "$2" "$3" "$box" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load, pixel
top, name = int(sys.argv[3]) - 35, sys.argv[4]
x0 = int(sys.argv[5].split()[0])
key = lambda t: re.sub(r"[^a-z0-9]", "", t.lower())
# The row's text left of its check box; the kind icon before the name may
# read as a letter or two.
first = read(sys.argv[1], (0, top, x0 - 1, top + 70)).strip().split("\n")[0]
at = key(first).find(key(name)[:10])
# The name's ink ends short of the check box: a few columns of the row's
# colour between them.
img = load(sys.argv[1])
back = pixel(img, 200, top + 66)
gap = not any(max(abs(a - b) for a, b in zip(pixel(img, x, y), back)) > 40
              for x in range(x0 - 3, x0) for y in range(top + 3, top + 46))
print("the row reads %r (the name from %d) left of its check box at x %d, a gap before it: %s" % (first, at, x0, gap))
sys.exit(0 if 0 <= at <= 3 and gap and not first.lstrip().startswith((".", "\u2026")) else 1)
PY
}
# Held, a cut row shows its whole name in a tip beside it (what the press
# changed off the row), read from the name's start past what the row shows.
held_row() {
  $python - "$scratch" "$support" "$1" "$2" <<'PY'
import difflib, re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load, pixel
d, y, name = sys.argv[1], int(sys.argv[3]), sys.argv[4]
before, held = (load("%s/%s.xwd" % (d, n)) for n in ("row-unheld", "row-held"))
w, h = before[0], before[1]
box = [(px, py) for py in range(0, h) for px in range(0, w, 2)
       if not y - 35 <= py < y + 35 and pixel(before, px, py) != pixel(held, px, py)]
tip = (min(p[0] for p in box), min(p[1] for p in box), max(p[0] for p in box) + 2, max(p[1] for p in box) + 1) if box else None
key = lambda t: re.sub(r"[^a-z0-9]", "", t.lower())
shown = key(re.sub(r"[.\u2026]+$", "", read(d + "/row-unheld.xwd", (50, y - 35, 230, y)).strip().split("\n")[0]))
text = read(d + "/row-held.xwd", tip).strip() if tip else ""
close = difflib.SequenceMatcher(None, key(text)[:len(key(name))], key(name)).ratio()
print("the row shows %r; its tip %s reads %r (%.2f like the name)" % (shown, tip, text, close))
sys.exit(0 if tip and close >= 0.85 and len(key(text)) > len(shown) else 1)
PY
}
check_look() {
  local box
  box=$(box_of "$1" "$2")
  $python - "$scratch/$1.xwd" "$support" "$2" "$box" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
top = int(sys.argv[3]) - 35
x0, y0, x1, y1 = map(int, sys.argv[4].split())
back = pixel(img, 200, top + 66)
ink = lambda x, y: max(abs(a - b) for a, b in zip(pixel(img, x, y), back)) > 40
dark = lambda x, y: max(pixel(img, x, y)) < 90
s = x1 - x0
middle = [(x, y) for x in range(x0 + s // 4, x1 - s // 4 + 1) for y in range(y0 + s // 4, y1 - s // 4 + 1)]
corners = sum(1 for cx, cy in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))
              if any(ink(x, y) for x in range(cx - 2, cx + 3) for y in range(cy - 2, cy + 3)))
print("%d %d %d %d" % (s, corners, sum(ink(*p) for p in middle), sum(dark(*p) for p in middle)))
PY
}
# The look of the check box wanted: a square (ink at its four corners),
# empty inside, or ticked (dark ink inside).
box_state() {
  local look
  look=$(check_look "$1" "$2")
  echo "the check box of $1 (side, corners with ink, ink and dark ink inside): $look"
  set -- $look "$3"
  [ "$2" = 4 ] || return 1
  if [ "$5" = empty ]; then [ "$3" = 0 ]; else [ "$4" -ge 20 ]; fi
}
check_box() {
  local what=$1 row=$2
  check_until "$what-unchosen" box_state "$what-unchosen" "$row" empty || fail "the $what's check box before it is chosen"
  act_and_wait "choosing the $what" xdotool mousemove --window "$window" 255 "$row" click 1
  check_until "$what-chosen" box_state "$what-chosen" "$row" ticked || fail "the chosen $what's check box"
  act_and_wait "unchoosing the $what" xdotool mousemove --window "$window" 255 "$row" click 1
  check_until "$what-again" box_state "$what-again" "$row" empty || fail "the $what's check box after it is unchosen"
}
row=$(find_row "Tree-survey" 70)
if [ -z "$row" ]; then
  fail "no row of $long_layer in the layer list, read from its start"
else
  check_until layer-name long_row layer-name "$row" "$long_layer" || fail "the long layer name's row"
  shot row-unheld
  xdotool mousemove --window "$window" 140 "$row" mousedown 1
  check_until row-held held_row "$row" "$long_layer" || fail "the held row's whole name"
  act_and_wait "the tip closed" xdotool mouseup 1
  check_box layer "$row"
  # Its page's classes: the class's row reads from its start.
  step "140,$row,the tree layer's page"
  step "175,105,the Classes tab"
  row=$(find_row "Tree-survey" 140)
  if [ -z "$row" ]; then
    fail "no row of $long_class in the class list, read from its start"
  else
    check_until class-name long_row class-name "$row" "$long_class" || fail "the long class name's row"
    check_box class "$row"
  fi
  step "25,35,back to the layer list"
fi
# A name with blanks: cut after its start like a single word, in the layer
# list and in the class list.
row=$(find_row "Paths\s+of" 70)
if [ -z "$row" ]; then
  fail "no row of '$blank_layer' in the layer list, read from its start"
else
  check_until blank-layer long_row blank-layer "$row" "$blank_layer" || fail "the layer name with blanks"
  step "140,$row,the paths' page"
  # The page may open on the tab last shown, the Classes tab.
  xdotool mousemove --window "$window" 175 105 click 1
  until_done window_still
  row=$(find_row "Paths\s+along" 140)
  [ -n "$row" ] || fail "no row of '$blank_class' in the class list, read from its start"
  [ -n "$row" ] && { check_until blank-class long_row blank-class "$row" "$blank_class" || fail "the class name with blanks"; }
  step "25,35,back to the layer list"
fi

# A vector layer's page: its tab strip dragged to its end shows the last
# tabs, whose labels read whole; the Attributes tab's tool bar under the
# field list reads whole too (labels may wrap, never end in "...").
row=$(find_row parcels 70)
[ -n "$row" ] || fail "no row of the parcels in the layer list"
step "140,${row:-0},the parcels' page"
xdotool mousemove --window "$window" 250 105 mousedown 1 mousemove --window "$window" 150 105 \
  mousemove --window "$window" 50 105 mousemove --window "$window" 5 105 mouseup 1
until_done window_still
step "100,105,the Attributes tab"
look() {
  $python - "$scratch/fields.xwd" "$support" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load
h = load(sys.argv[1])[1]
words = lambda t: re.findall(r"[A-Za-z][A-Za-z.\u2026]*", t)
tabs = words(read(sys.argv[1], (0, 70, 276, 140), 3, invert=True))
tools = words(read(sys.argv[1], (0, h - 70, 276, h), 3, invert=True))
print("the tabs read %s; the field tools %s" % (tabs, tools))
cut = [x for x in tabs + tools if x.endswith((".", "\u2026")) and x.lower() != "geom."]
sys.exit(0 if "Attributes" in tabs and len(tools) >= 4 and not cut else 1)
PY
}
check_until fields look || fail "the layer page's labels"

# Forestry on the small forest project: the first parcel's money book, two
# records whose kinds of income and cost (the base data file) have names
# longer than the rows, one a single word, one with blanks. The Fact list's
# rows (70 high from y 210 under "Add new" and the sums) read each kind's
# group and name from their start on their lower line, ending in "...".
app_stop
src="$(cd "$(dirname "$0")/../.." && pwd)"
bash "$src/tests/forestry/make-forest-project.sh" "$scratch/forest" "$src" > "$scratch/make.txt" 2>&1 \
  || { cat "$scratch/make.txt"; fail "the forest project"; }
sale=Timber-sale-of-the-north-slope-compartment-oaks-felled-in-the-winter-season-and-hauled-to-the-yard-by-the-river-\
then-sold-to-the-sawmill-of-the-valley-town-at-the-price-agreed-in-the-autumn
fuel="Fuel for the saws and the tractor that hauled the oaks of the north slope compartment down to the yard by \
the river in the winter season, and for the truck that took the logs on to the sawmill of the valley town"
mkdir -p "$RAVOLIN_DATA_ROOT/ForestryData/FactRecording"
printf '#CostType\r\nIncome\r\n\t%s|1|Timber sale|\r\nCosts\r\n\t%s|2|Fuel|\r\n#Operation\r\n\tNone|0|None|\r\n' "$sale" "$fuel" \
  > "$RAVOLIN_DATA_ROOT/ForestryData/ForestryBaseData.txt"
$python - "$src/tests/forestry" "$RAVOLIN_DATA_ROOT/ForestryData/FactRecording/12 A" "$sale" "$fuel" <<'PY' || fail "the fact records"
import sys
sys.path.insert(0, sys.argv[1])
from fact_records import encode
recs = [("", "", sys.argv[3], "None", 2.0, 1500.0, 0.0), ("", "", sys.argv[4], "None", 1.0, 500.0, 0.0)]
open(sys.argv[2], "wb").write(encode(recs))
PY
app_start "$program" "$scratch/forest/Forest.rvp"
app_window
app_wait_settings
until_done eval '[ -n "$(left_body)" ]'
read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
# The parcel list fills the window: its picker row's green across the
# middle, where the map was. A press while the project loads may be dropped.
list_open() {
  shot parcels
  $python - "$scratch/parcels.xwd" "$support" "$ww" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
sys.exit(0 if pixel(load(sys.argv[1]), int(sys.argv[3]) // 2, 105) == (0x24, 0x48, 0x24) else 1)
PY
}
open_list() { list_open && return 0; xdotool mousemove --window "$window" 140 315 click 1; until_done window_still; list_open; }
until_done open_list || fail "Forestry did not open the parcel list"
act_and_wait "the first parcel" xdotool mousemove --window "$window" 30 189 click 1
until_done window_still
act_and_wait "the money book" xdotool mousemove --window "$window" 315 $((wh - 35)) click 1
look() {
  $python - "$scratch/facts.xwd" "$support" "Income - $sale" "Costs - $fuel" <<'PY'
import difflib, re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load
w = load(sys.argv[1])[0]
key = lambda t: re.sub(r"[^a-z0-9]", "", t.lower())
ok = True
for top, name in ((210, sys.argv[3]), (280, sys.argv[4])):
    lower = read(sys.argv[1], (0, top + 40, w, top + 70), 3).strip().split("\n")[0]
    close = difflib.SequenceMatcher(None, key(lower)[:20], key(name)[:20]).ratio()
    cut = lower.rstrip().endswith((".", "\u2026"))
    print("the row at y %d reads %r below (%.2f like its start, cut: %s)" % (top, lower, close, cut))
    ok = ok and close >= 0.85 and cut
sys.exit(0 if ok else 1)
PY
}
check_until facts look || fail "the forestry rows' long names"
app_stop
exit $status

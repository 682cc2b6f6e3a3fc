#!/usr/bin/env bash
# The printed map's labels as text, in the running program in a real X
# server driven by xdotool. A parcel layer (made here with ogr2ogr) is
# labelled by its Name field, names with Hungarian accents among them. An
# Info tap on the middle parcel and its "Report" > "Generate PDF" write the
# record report; the View set's "PDF" button at 1:1000 and "Print to Pdf"
# write the map page. pdftotext -bbox then finds every label the page shows
# (the names read with ogrinfo) over its parcel's centre, worked out here
# from the coordinates, the view's centre and the scale; the parcel under
# the print sheet's title band is not found, the sheet's title and scale
# are; in the record report the tapped parcel's name, its vertex numbers
# and edge lengths lie inside the map frame. Poppler warns nothing and qpdf
# finds no fault.
# The window is 1000x700: the side panel runs from x 720 to 1000.
#   map-labels-end-to-end.sh PROGRAM SOURCE_DIR
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs pdftotext qpdf ogr2ogr ogrinfo

east=547081.4
north=5264286.7
mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT" "$scratch/bin"
# Offsets in metres from the view's centre: x1 y1 x2 y2 and the name.
$python - "$east" "$north" > "$scratch/parcels.csv" <<'PY'
import sys
e, n = float(sys.argv[1]), float(sys.argv[2])
print("Name,WKT")
for x1, y1, x2, y2, name in [(-50, -30, 50, 30, "Kőhegy"), (60, -30, 90, 30, "Szűrő"),
                             (-40, 40, 40, 80, "Tölgyes"), (-20, 130, 20, 140, "Rejtett")]:
    ring = [(x1, y1), (x1, y2), (x2, y2), (x2, y1), (x1, y1)]
    print('%s,"POLYGON ((%s))"' % (name, ",".join("%.1f %.1f" % (e + x, n + y) for x, y in ring)))
PY
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON -lco ENCODING=UTF-8 "$scratch/project/Parcels.shp" \
  "$scratch/parcels.csv" -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
  || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
{
  printf 'Begin Project\r\n\tName=LabelProject\r\n\tScale=1000\r\n\tEast=%s\r\n\tNorth=%s\r\n' "$east" "$north"
  printf '\tBegin VectorShp\r\n\t\tName=Parcels\r\n\t\tSource=Parcels.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n'
  printf '\t\tLabel1=2\r\n\t\tLabelSize=10\r\n'
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Parcels\r\n\t\t\tLineSize=0.5\r\n'
  printf '\t\t\tLineColor=-16777216\r\n\t\t\tFillColor=-5577016\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf 'End Project\r\n'
} > "$scratch/project/LabelProject.rvp"
# The names and rings as an outside reader gives them.
ogrinfo -ro -al -q "$scratch/project/Parcels.shp" > "$scratch/parcels.txt"
grep -q "Kőhegy" "$scratch/parcels.txt" || { cat "$scratch/parcels.txt"; echo "FAIL: the fixture"; exit 1; }

xvfb_start
window_place 1000 700
# The document viewer records what it was asked to open.
opened="$scratch/opened.txt"
printf '#!/bin/sh\necho "$1" >> "%s"\n' "$opened" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
PATH="$scratch/bin:$PATH" app_start "$program" "$scratch/project/LabelProject.rvp"
app_window
app_wait_settings || fail "no settings file"
window_still

# No poppler warning and no qpdf fault.
pdf_clean() {
  qpdf --check "$1" 2>&1 | grep -q "No syntax or stream encoding errors" || fail "qpdf finds faults in $1"
  local warned
  warned=$(pdftotext "$1" /dev/null 2>&1)
  [ -z "$warned" ] || fail "poppler warns on $1: $warned"
}
# Every word pdftotext finds with its box: xMin yMin xMax yMax word.
words() { pdftotext -bbox "$1" - 2> /dev/null | $python -c '
import sys, re, html
for m in re.finditer(r"<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">(.*?)</word>", sys.stdin.read()):
    print(*m.groups()[:4], html.unescape(m.group(5)))'; }

key "the main menu hidden" Escape
# The Info tool is chosen at start: a tap in the middle parcel opens its
# record, the only one there.
click "the info tap" 360 300
at=$(until_done label_place "Report" 700 480 1000 700) || { fail "no Report button among the record's actions"; exit 1; }
click "Report" $at
# Three wheel steps down bring "Display vertices" into the panel.
act_and_wait "the settings scrolled" xdotool mousemove --window "$window" 860 400 click 5 click 5 click 5 \
  && window_still
click "Display vertices" 975 537
click "Generate PDF" 860 655
record_pdf="$scratch/project/Report.pdf"
until_done test -s "$opened" || fail "the viewer was not asked to open the report"
if [ -s "$record_pdf" ]; then
  pdf_clean "$record_pdf"
  words "$record_pdf" > "$scratch/record-words.txt"
  $python - "$scratch/parcels.txt" "$scratch/record-words.txt" <<'PY' || fail "the record map's texts"
import sys, re, math
# The tapped parcel: its name and ring as ogrinfo read them.
text = open(sys.argv[1], encoding="utf-8").read()
feature = re.search(r"Name \(String\) = Kőhegy\s+POLYGON \(\((.*?)\)\)", text)
ring = [tuple(map(float, p.split())) for p in feature.group(1).split(",")][:-1]
words = [l.split(" ", 4) for l in open(sys.argv[2], encoding="utf-8").read().splitlines()]
words = [(float(a), float(b), float(c), float(d), w) for a, b, c, d, w in words]
def found(word):
    return [w for w in words if w[4] == word]
name = found("Kőhegy")
assert len(name) == 1, ("the name", name)
x1, y1, x2, y2, _ = name[0]
# The map frame: the page between its margins, from its heading down to
# the coordinate list's heading; the tapped parcel in its middle.
top = max(w[3] for w in found("Map"))
bottom = min(w[1] for w in found("Report") if w[1] > top)
assert abs((x1 + x2) / 2 - 595 / 2) < 3 and top < y1 and y2 < bottom, ("the name", name[0], top, bottom)
expected = [str(k + 1) for k in range(len(ring))]
expected += ["%.2f" % math.dist(ring[k], ring[(k + 1) % len(ring)]) for k in range(len(ring))]
for piece in set(expected):
    hits = [w for w in found(piece) if 36 <= w[0] and w[2] <= 595 - 36 and top < w[1] and w[3] < bottom]
    assert len(hits) == expected.count(piece), ("in the map", piece, found(piece))
print("record map texts:", expected)
PY
else
  fail "no record report in the project folder"
fi

click "the View set" 174 35
click "PDF" 664 665
click "the scale input" 860 385
xdotool key --window "$window" ctrl+a BackSpace
act_and_wait "the typed scale" xdotool type --window "$window" --delay 40 1000 && window_still
key "the scale taken" Return
# A fast build may end the print before a frame shows it: the viewer call is
# what is waited on.
xdotool mousemove --window "$window" 860 665 click 1
map_pdf="$scratch/project/Report2.pdf"
until_done eval '[ "$(wc -l < "$opened")" -ge 2 ]' || fail "the viewer was not asked to open the map"
if [ -s "$map_pdf" ]; then
  pdf_clean "$map_pdf"
  words "$map_pdf" > "$scratch/map-words.txt"
  $python - "$scratch/parcels.txt" "$scratch/map-words.txt" "$east" "$north" <<'PY' || fail "the map's labels"
import sys, re
from shapely import wkt
text = open(sys.argv[1], encoding="utf-8").read()
e0, n0 = float(sys.argv[3]), float(sys.argv[4])
words = [l.split(" ", 4) for l in open(sys.argv[2], encoding="utf-8").read().splitlines()]
words = [(float(a), float(b), float(c), float(d), w) for a, b, c, d, w in words]
pt = 72 / 25.4
for name, ring in re.findall(r"Name \(String\) = (\S+)\s+(POLYGON \(\(.*?\)\))", text):
    c = wkt.loads(ring).centroid
    # An A4 page, upright, at 1:1000: a metre is a millimetre of paper,
    # the view's centre the page's.
    x = 595 / 2 + (c.x - e0) * pt
    y = 841 / 2 - (c.y - n0) * pt
    hits = [w for w in words if w[4] == name]
    if name == "Rejtett":
        # Under the sheet's band: not shown, so not found either.
        assert not hits, ("a covered label is text", hits)
        continue
    assert len(hits) == 1, (name, hits)
    x1, y1, x2, y2, _ = hits[0]
    assert abs((x1 + x2) / 2 - x) < 3 and y1 - 3 < y < y2 + 3, (name, hits[0], x, y)
    print("label", name, "at", round(x, 1), round(y, 1), hits[0][:4])
# The sheet's own texts: title, scale, description, each on the page.
line = " ".join(w[4] for w in words)
for piece in ["Report", "Scale 1 : 1000", "Date:"]:
    assert piece in line, ("the sheet lacks", piece, line)
assert all(0 <= w[0] and w[2] <= 595 and 0 <= w[1] and w[3] <= 841 for w in words), words
PY
else
  fail "no map PDF in the project folder"
fi
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

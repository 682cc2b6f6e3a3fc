#!/usr/bin/env bash
# Selection by another layer and the export of the selection, in the running
# program in a real X server. The option half of the Info set's Select
# button opens the selection panel; "Trees" is made the info layer and
# "Parcels" the select-by layer, which selects the trees inside a parcel.
# The panel's Export opens the export panel: the shapefile type with JPEG and
# ZIP is saved. The archive in the project folder holds the layer, which
# ogrinfo reads through /vsizip/ with the same trees as ogrinfo's SQLite
# query of the sample's own files (ST_Within, the box rule written in), and
# the map picture, which djpeg decodes. The sample's own layers stay as
# they were. Then "Parcels" becomes the info layer and a rectangle dragged
# with the Info set's rectangle tool selects the parcels wholly inside it,
# the same as ogrinfo's SQLite query of that rectangle (ST_Within); "Copy
# objects" puts them into "Copies", an empty area layer added to the sample
# here, and ogrinfo reads them there. "Delete" and its "Yes" then delete
# them from "Parcels", where ogrinfo finds only the others. The window is 1000x700, where the base
# unit is 70 pixels and the map shows 1 m a pixel around the sample's centre.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr djpeg unzip
xvfb_start

project="$RAVOLIN_DATA_ROOT/SampleProject"
# The sample with an empty area layer after Parcels, so the pickers keep
# their order; the program adds only what is missing.
sample_project "$project"
ogr2ogr -f "ESRI Shapefile" "$project/Copies.shp" "$project/Parcels.shp" -nln Copies -where "0 = 1" \
  2> "$scratch/ogr2ogr.txt" || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
$python - "$project/SampleProject.rvp" <<'PY'
import sys
path = sys.argv[1]
text = open(path, newline="").read()
nl = "\r\n" if "\r\n" in text else "\n"
block = nl.join(["\tBegin VectorShp", "\t\tName=Copies", "\t\tSource=Copies.shp", "\t\tVisible=1",
    "\t\tEdit=1", "\t\tBegin Class", "\t\t\tVisible=1", "\t\t\tLabel=Copies", "\t\t\tLineSize=0.5",
    "\t\t\tLineColor=-65536", "\t\tEnd Class", "\tEnd VectorShp", ""])
at = text.index("\tBegin RasterTif")
open(path, "w", newline="").write(text[:at] + block + text[at:])
PY
window_place 1000 700
app_open "$program"
sums() { (cd "$project" && md5sum Trees.* Parcels.*); }
sums > "$scratch/before.txt"
window_still

$python - "$window" "$(dirname "$xwd_py")" <<'PY' || fail "the selection and export panels"
import os, subprocess, sys, tempfile, time
window = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from xwd import load

W, H, BASE = 1000, 700, 70
SIDE = (720 + W) // 2  # the middle of the side panel

def grab():
    with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
        subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
        return load(f.name) if os.path.getsize(f.name) > 100 else None

def settle(before):
    deadline = time.monotonic() + 30
    img = grab()
    while img and img[3] == before[3] and time.monotonic() < deadline:
        time.sleep(0.05)
        img = grab()
    while time.monotonic() < deadline:
        time.sleep(0.25)
        again = grab()
        if again and again[3] == img[3]:
            return img
        img = again
    return img

def act(what, *args):
    before = grab()
    subprocess.run(["xdotool"] + list(args), check=True)
    img = settle(before)
    if img[3] == before[3]:
        print("FAIL:", what, "changed nothing")
        sys.exit(1)
    return img

def click(what, x, y):
    return act(what, "mousemove", "--window", window, str(x), str(y), "click", "1")

def row(k):
    return k * BASE + BASE // 2

# A layer list opens over the window: its title, then "<None>" when the
# picker offers it, then Trees, Paths and Parcels.
def list_row(k):
    return BASE + row(k)

act("menu hidden", "key", "--window", window, "Escape")
# Info, the find input (two units), Measure, Table, then Select (two units)
# whose right third runs its option command.
click("the selection panel", 470, row(9))
click("the info layer list", SIDE, row(1))
click("Trees as the info layer", W // 2, list_row(1))
# Folding "Select by graphics" brings the select-by picker up to row 7.
click("the graphics section folded", W - 25, row(2))
click("the select-by layer list", SIDE, row(7))
click("Parcels as the select-by layer", W // 2, list_row(4))
# Folding "Expression" and "Selection mode" leaves the export button in the
# last row.
click("the expression section folded", W - 25, row(8))
click("the mode section folded", W - 25, row(3))
click("the export panel", SIDE, row(9))
# The panel: header with Save at its right end, name, type, JPEG, ZIP.
# The type opens the list of formats; "VectorShp" is the second.
click("the type list", SIDE, row(2))
click("the shapefile type", W // 2, row(3))
click("JPEG on", W - 23, row(3))
click("ZIP on", W - 23, row(4))
click("saved", W - 30, row(0))
PY

# The archive is written once the export finished.
archive() { ls "$project"/*.zip 2> /dev/null | head -n1; }
until_done eval '[ -n "$(archive)" ]' || fail "no archive in the project folder"
zip=$(archive)
if [ -n "$zip" ]; then
  shp=$(unzip -Z1 "$zip" | grep '\.shp$' | head -n1)
  jpg=$(unzip -Z1 "$zip" | grep '\.jpg$' | head -n1)
  [ -n "$shp" ] || fail "no shapefile in the archive"
  for part in shx dbf prj; do
    unzip -Z1 "$zip" | grep -q "\.$part\$" || fail "no .$part in the archive"
  done
  unzip -p "$zip" "$jpg" | djpeg > /dev/null || fail "djpeg does not decode $jpg"
  # The trees and their heights, as each side reads them (the heights as
  # numbers: the field widths differ).
  values() { awk '$1 == "Species" { print $1, $4 } $1 == "Height" { print $1, $4 + 0 }' | sort; }
  ogrinfo -ro -q -al "/vsizip/$zip/$shp" | values > "$scratch/exported.txt"
  ogrinfo -ro -q "$project" -dialect SQLite -sql "SELECT t.* FROM Trees t, Parcels p
    WHERE MbrIntersects(t.geometry, p.geometry) AND ST_Within(t.geometry, p.geometry)" | values > "$scratch/expected.txt"
  [ -s "$scratch/expected.txt" ] || fail "the SQLite query found no tree"
  cmp -s "$scratch/exported.txt" "$scratch/expected.txt" \
    || fail "exported trees differ from the query: $(diff "$scratch/exported.txt" "$scratch/expected.txt" | tr '\n' ' ')"
  count=$(ogrinfo -ro -so -al "/vsizip/$zip/$shp" | sed -n 's/^Feature Count: //p')
  [ "$count" = "$(grep -c Species "$scratch/expected.txt")" ] || fail "$count records exported"
  # Zipped files leave the folder.
  [ ! -e "$project/$shp" ] || fail "$shp stayed beside the archive"
fi

sums > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || fail "a file of the sample's layers changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop

# A second run on the sample's own view, where the map (x 0..720) shows
# 1 m a pixel with the sample's centre at (360, 350).
sed -i -e 's/^\(\tScale=\)[^\r]*/\15000/' -e 's/^\(\tEast=\)[^\r]*/\1547081.4/' \
  -e 's/^\(\tNorth=\)[^\r]*/\15264286.7/' "$project/SampleProject.rvp"
app_start "$program"
app_window
window_still
# The rectangle, dragged from (110, 320) to (380, 480) on the screen: it
# holds A-1 wholly and cuts A-2, so only "within" selects one parcel.
rect="POLYGON((546831.4 5264316.7, 546831.4 5264156.7, 547101.4 5264156.7, 547101.4 5264316.7, 546831.4 5264316.7))"
ogrinfo -ro -q "$project/Parcels.shp" -dialect SQLite \
  -sql "SELECT Parcel FROM Parcels WHERE ST_Within(geometry, ST_GeomFromText('$rect'))" \
  | sed -n 's/^ *Parcel (String) = //p' | sort > "$scratch/inside.txt"
[ "$(wc -l < "$scratch/inside.txt")" = 1 ] || fail "the rectangle does not hold one parcel wholly"
ogrinfo -ro -q "$project/Parcels.shp" -dialect SQLite \
  -sql "SELECT Parcel FROM Parcels WHERE NOT ST_Within(geometry, ST_GeomFromText('$rect'))" \
  | sed -n 's/^ *Parcel (String) = //p' | sort > "$scratch/outside.txt"
outline() { ogrinfo -ro -q "$project/$1.shp" -sql "SELECT * FROM $1 WHERE Parcel = '$(head -n1 "$scratch/inside.txt")'" \
  2> /dev/null | grep 'POLYGON'; }
source_outline=$(outline Parcels) # before the run deletes it
$python - "$window" "$(dirname "$xwd_py")" <<'PY' || fail "the rectangle selection and its copy"
import os, subprocess, sys, tempfile, time
window = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel

W, H, BASE = 1000, 700, 70
SIDE = (720 + W) // 2
shots = os.environ.get("RAVOLIN_KEEP_SHOTS")

def grab():
    with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
        subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
        return load(f.name) if os.path.getsize(f.name) > 100 else None

def settle(before):
    deadline = time.monotonic() + 30
    img = grab()
    while img and img[3] == before[3] and time.monotonic() < deadline:
        time.sleep(0.05)
        img = grab()
    while time.monotonic() < deadline:
        time.sleep(0.25)
        again = grab()
        if again and again[3] == img[3]:
            return img
        img = again
    return img

step = 0
def act(what, *args):
    global step
    before = grab()
    subprocess.run(["xdotool"] + list(args), check=True)
    img = settle(before)
    if shots:
        step += 1
        subprocess.run(["xwd", "-id", window, "-silent", "-out", "%s/r%02d.xwd" % (shots, step)])
    if img[3] == before[3]:
        print("FAIL:", what, "changed nothing")
        sys.exit(1)
    return img

def click(what, x, y):
    return act(what, "mousemove", "--window", window, str(x), str(y), "click", "1")

def row(k):
    return k * BASE + BASE // 2

def list_row(k):
    return BASE + row(k)

act("menu hidden", "key", "--window", window, "Escape")
click("the selection panel", 470, row(9))
click("the info layer list", SIDE, row(1))
click("Parcels as the info layer", W // 2, list_row(3))
# Point, Line, Area and Rectangle, one unit each, under "Select by graphics".
click("the rectangle shape", 720 + row(3), row(3))
act("the rectangle dragged", "mousemove", "--window", window, "110", "320", "mousedown", "1",
    "mousemove", "--window", window, "250", "400", "mousemove", "--window", window, "380", "480", "mouseup", "1")
# The tool bar answers first; the selected parcel is painted yellow after.
def selected(img):
    if not img:
        return False
    r, g, b = pixel(img, 180, 440)  # inside A-1, clear of its tree and path
    return r > 240 and g > 240 and b < 170
deadline = time.monotonic() + 30
while not selected(grab()):
    if time.monotonic() > deadline:
        print("FAIL: the parcel in the rectangle was not shown selected")
        sys.exit(1)
    time.sleep(0.05)
# Folding the sections above it brings "Change layer" (which belongs to
# "Selected objects") up to row 8, its layer picker to row 9 and the copy
# and move buttons just below.
click("the graphics section folded", W - 25, row(2))
click("the mode section folded", W - 25, row(3))
click("the selection section folded", W - 25, row(4))
click("the expression section folded", W - 25, row(5))
click("the destination list", SIDE, row(9))
# The list offers "<None>" and the area layers: Parcels, then Copies.
click("Copies as the destination", W // 2, list_row(3))
act("scrolled to the end", "mousemove", "--window", window, str(SIDE), str(row(5)), "click", "--repeat", "4",
    "--delay", "100", "5")
click("the selection copied", 720 + BASE, row(9))
# "Delete" opens its question: the left third of the row under "Selected
# objects".
click("the delete question", 720 + 280 * 34 // 200, row(6))
# The question opens over the map: "Yes" is its left button.
click("the selection deleted", 410, 280)
PY
copies() { ogrinfo -ro -q -al "$project/Copies.shp" 2> /dev/null | sed -n 's/^ *Parcel (String) = //p' | sort; }
until_done eval '[ -n "$(copies)" ]' || fail "nothing was copied to Copies"
copies > "$scratch/copied.txt"
[ ! -s "$scratch/copied.txt" ] || cmp -s "$scratch/copied.txt" "$scratch/inside.txt" \
  || fail "Copies holds $(tr '\n' ' ' < "$scratch/copied.txt"), the rectangle holds $(cat "$scratch/inside.txt")"
# The copy keeps the parcel's outline, at the layer's geometry precision
# (3 decimals by default).
$python - "$(outline Copies)" "$source_outline" <<'PY' || fail "the copied outline differs: $(outline Copies)"
import re, sys
copy, source = ([float(v) for v in re.findall(r"[-0-9.]+", text)] for text in sys.argv[1:3])
sys.exit(0 if copy and len(copy) == len(source) and all(abs(a - b) <= 0.0005 for a, b in zip(copy, source)) else 1)
PY
# "Yes" deleted the selected parcel and saved the layer: the others stay.
parcels() { ogrinfo -ro -q -al "$project/Parcels.shp" 2> /dev/null | sed -n 's/^ *Parcel (String) = //p' | sort; }
until_done cmp -s <(parcels) "$scratch/outside.txt" \
  || fail "Parcels holds $(parcels | tr '\n' ' '), not $(tr '\n' ' ' < "$scratch/outside.txt")"

kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# A record's attribute list in the running program, in a real X server: the
# developer menu's "Open Record" opens record 0 of the sample project's Trees
# in the side panel; a tap on "Species" opens its keyboard, whose Copy puts
# the value on the clipboard (read by xclip); a text and then a number typed
# with real keys, the header's save square pressed: ogrinfo reads both new
# values from the layer file and the other records as they were. The layer
# carries two fields the project calculates from the typed ones, each too
# narrow for what the new value makes of it: Tag ([Species] + "ey", 6
# letters) and Volume ([Height] * 10000, 8 wide with 2 decimals). Each edit
# shows the field calculator's refusal naming the field, and python reads
# the saved DBF's own bytes: the typed values stored, both calculated cells
# as they were, not cut or rounded. The window is 1000x900, where the base
# unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo xclip
xvfb_start
export RAVOLIN_DEVELOPER_MENU=1
project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
# Seeding copies only what is missing: this Trees and its project stay.
sample="$(dirname "$0")/../../Userdir/SampleProject"
ogr2ogr -f "ESRI Shapefile" "$project/Trees.shp" "$sample/Trees.shp" -sql "SELECT Species, Height, \
  CAST(Height * 100 AS numeric(8,2)) AS Volume, CAST(CONCAT(Species, 'ey') AS character(6)) AS Tag FROM Trees" \
  || fail "the layer"
$python - "$sample/SampleProject.rvp" "$project/SampleProject.rvp" "$(dirname "$xwd_py")" <<'PY' || fail "the project"
import sys
sys.path.insert(0, sys.argv[3])
from project_layers import with_fields
# Every field, in the file's order: the list shows the project's fields first.
with_fields(sys.argv[1], sys.argv[2], "Trees",
            [("Species", "String", 80, 0, ""), ("Height", "Real", 24, 15, ""),
             ("Volume", "Real", 8, 2, "[Height] * 10000"), ("Tag", "String", 6, 0, '[Species] + "ey"')])
PY
window_place 1000 900
app_open "$program"
window_still
stamp() { [ -n "${E2E_TRACE:-}" ] && echo "$(date +%s.%N | cut -c1-14) $*"; return 0; }
stamp started
layer="$project/Trees.shp"
ogrinfo -al -q "$layer" > "$scratch/before.txt"
first=$(ogrinfo -al -q "$layer" | grep -m1 "Species (String) = " | sed 's/.* = //')

# "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
click "the test panel" 140 735
click "the record list" 140 660
# The side panel's rows: "Species" under the header, then "Height".
click "the Species keyboard" 860 110
stamp keyboard
xdotool mousemove --window "$window" 690 160 click 1
for _ in $(seq 50); do
  [ "$(xclip -o -selection clipboard 2> /dev/null)" = "$first" ] && break
  sleep 0.1
done
[ "$(xclip -o -selection clipboard 2> /dev/null)" = "$first" ] || fail "Copy did not put \"$first\" on the clipboard"
xdotool key --window "$window" ctrl+a
keys "the typed text" Birch
enter "the text taken"
# The message card below the set bar, as the calculator shows it; the
# name's first letters tell this card from an older one (tesseract may read
# a name's last letter as another).
refusal() {
  wait_for_screen "*1-recordscouldnottakethevalue*doesnotfitthefield:$1*" 150 70 850 140 \
    || fail "no refusal of $1 ($screen_read)"
}
refusal Ta
stamp text
click "the Height keyboard" 860 180
xdotool key --window "$window" ctrl+a
keys "the typed number" 21.75
enter "the number taken"
refusal Volu
click "Save" 970 35
stamp saved

# The window may settle before the file is written on a loaded machine.
until_done eval 'ogrinfo -al -q "$layer" 2> /dev/null | grep -q "Species (String) = Birch"' ||
  fail "the typed species was not saved"
ogrinfo -al -q "$layer" > "$scratch/after.txt"
[ -n "${E2E_TRACE:-}" ] && head -12 "$scratch/after.txt"
# Record 0 holds the new values; every other value and every point is as
# it was (the layer keeps coordinates to the millimetre).
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the layer file does not hold the new values, or other values changed"
import re, sys
def records(path):
    out = []
    for line in open(path):
        m = re.match(r"  (Species|Height) \((String|Real)\) = (.*)$", line)
        if m:
            out.append(m.group(3) if m.group(1) == "Species" else float(m.group(3)))
        m = re.match(r"  POINT \(([-0-9.e]+) ([-0-9.e]+)\)", line)
        if m:
            out += [float(m.group(1)), float(m.group(2))]
    return out
before, after = records(sys.argv[1]), records(sys.argv[2])
expected = ["Birch", 21.75] + before[2:]
ok = len(after) == len(expected) and all(
    a == e if isinstance(e, str) else abs(a - e) <= 0.0005 for a, e in zip(after, expected))
if not ok:
    print(expected[:8], after[:8], file=sys.stderr)
sys.exit(0 if ok else 1)
PY
# The calculated cells of record 0, read from the DBF's own bytes, are as
# ogrinfo read them before the edits.
$python - "$scratch/before.txt" "${layer%.shp}.dbf" "$(dirname "$xwd_py")" <<'PY' || fail "a calculated field took a value it cannot keep"
import re, sys
sys.path.insert(0, sys.argv[3])
from dbf_cells import dbf_rows
before = {}
for line in open(sys.argv[1]):
    m = re.match(r"  (Volume|Tag) \((?:Real|String)\) = (.*)$", line)
    if m and m.group(1) not in before:
        before[m.group(1)] = m.group(2)
cells = dbf_rows(sys.argv[2])[0]
want = {"Species": "Birch", "Volume": before.get("Volume"), "Tag": before.get("Tag")}
got = {k: cells.get(k) for k in want}
if got != want or float(cells.get("Height", "nan")) != 21.75:
    print("record 0:", cells, "wanted", want, file=sys.stderr)
    sys.exit(1)
PY
exit $status

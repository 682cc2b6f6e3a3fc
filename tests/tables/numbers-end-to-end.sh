#!/usr/bin/env bash
# Numbers at the edges of their fields in the running program, in a real X
# server. The sample project's Trees is replaced before the start by a layer
# (made by ogr2ogr) whose Height is Real(20.12) and Tall Real(14.3). The
# grid is sorted by Height first: every save keeps the file's record order.
# The info table's one-field editor refuses a Height too long for its width
# and keeps 9300000.5, whose value at 12 decimals passes 2^63; the field
# calculator refuses 1e16 for Tall in every record, and "[Height] + 9300000"
# is written where it fits and refused where it does not. ogrinfo reads each
# save; the expected texts are python's Decimal at the field's decimals. The
# window is 1000x900, where the base unit is 70 pixels and a grid row 35.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo
xvfb_start
export RAVOLIN_DEVELOPER_MENU=1
project="$RAVOLIN_DATA_ROOT/SampleProject"
sample_project "$project"
rm -f "$project"/Trees.*
cat > "$scratch/trees.csv" <<'CSV'
X,Y,Species,Height,Tall
547051.340120425,5264275.38191176,Oak,18.5,123.25
547133.509748294,5264353.84413643,Lime,12,9999999999.999
546967.382586032,5264419.19314249,Maple,9.5,-999999999.999
547020.5,5264300.5,Ash,1234567.25,0.001
547080.5,5264380.5,Elm,-999999.5,42
CSV
printf '"Real","Real","String(80)","Real(20.12)","Real(14.3)"\n' > "$scratch/trees.csvt"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y \
  -oo KEEP_GEOM_COLUMNS=NO -nln Trees "$project/Trees.shp" "$scratch/trees.csv" || { echo "FAIL: ogr2ogr"; exit 1; }
layer="$project/Trees.shp"
window_place 1000 900
app_open "$program"
window_still

trace() { [ -n "${E2E_TRACE:-}" ] && xwd -id "$window" -silent > "$E2E_TRACE/$1.xwd"; true; }

# The tool bar of the Info set: Info, Find (two units), Measure, Table.
click "the table" 595 865
click "the info layer selector" 860 105
click "Trees" 400 270
trace table
ogrinfo -al -q "$layer" > "$scratch/before.txt"

# The grid sorted by Height, descending: its second row is Oak, the first
# record. The sort is the grid's, and every save below keeps the file's order.
click "the column menu of Height" 875 158
click "Descending" 860 333
trace sorted

# A held press on the second row's Height opens the one-field editor.
act_and_wait "the held cell" xdotool mousemove --window "$window" 875 224 mousedown 1
# A long press is a held button: 0.6 s makes it one, so it is held a second
# whatever the drawing took, then until the editor it opened holds still.
sleep 1
window_still
xdotool mouseup 1
window_still
click "the Height keyboard" 500 485
trace editor
xdotool key --window "$window" ctrl+a
keys "a Height too long for Real(20.12)" 12345678.5
enter "the long Height refused"
trace refused
act_and_wait "the refused text removed" xdotool key --window "$window" --repeat 10 --delay 40 BackSpace
window_still
keys "a Height past 2^63 at 12 decimals" 9300000.5
enter "the Height taken"
trace taken
click "Save" 645 405
trace saved
ogrinfo -al -q "$layer" > "$scratch/edited.txt"
# Record 0's Height is 9300000.5 at its 12 decimals; every other value is
# as it was, in the file's order.
$python - "$scratch/before.txt" "$scratch/edited.txt" <<'PY' || fail "the one-field editor: the saved layer is not the typed value and the rest as it was"
import re, sys
from decimal import Decimal
def values(path):
    return [m.groups() for m in re.finditer(r"^  (Species|Height|Tall) \(\w+\) = (.*)$", open(path).read(), re.M)]
before, after = values(sys.argv[1]), values(sys.argv[2])
want = list(before)
want[1] = ("Height", format(Decimal("9300000.5"), ".12f"))
if after != want:
    print("want", want, "\nread", after, file=sys.stderr)
    sys.exit(1)
PY

# The Height header's column menu: the title, Ascending, Descending,
# Selection, Filter, then the calculator, which opens the expression editor.
calculate() {
  click "the column menu of Height" 875 158
  click "the expression editor" 860 543
  trace "calc-$1"
  keys "the expression $2" "$2"
  enter "the expression $2 taken"
  trace "calc-$1-done"
}
calculate 1 "1e16"
ogrinfo -al -q "$layer" > "$scratch/calc1.txt"
calculate 2 "[Height] + 9300000"
ogrinfo -al -q "$layer" > "$scratch/calc2.txt"
# 1e16 fits no record at 12 decimals in 20 characters: the file is as the
# editor left it. The sum is written where its text at 12 decimals fits the
# width and refused (the record unchanged) where it does not.
$python - "$scratch/edited.txt" "$scratch/calc1.txt" "$scratch/calc2.txt" <<'PY' || fail "the field calculator wrote values the field cannot keep, or lost one"
import re, sys
from decimal import Decimal
def values(path):
    return [m.groups() for m in re.finditer(r"^  (Species|Height|Tall) \(\w+\) = (.*)$", open(path).read(), re.M)]
edited, calc1, calc2 = (values(p) for p in sys.argv[1:4])
if calc1 != edited:
    print("1e16 changed the layer:", edited, calc1, file=sys.stderr)
    sys.exit(1)
want, written = [], 0
for name, text in edited:
    if name == "Height":
        summed = format(Decimal(text) + 9300000, ".12f")
        if len(summed) <= 20:
            text, written = summed, written + 1
    want.append((name, text))
if calc2 != want or written != 3:
    print("want", want, "\nread", calc2, file=sys.stderr)
    sys.exit(1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

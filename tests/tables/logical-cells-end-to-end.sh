#!/usr/bin/env bash
# A logical field's unknown cells in the table grid of the running program
# (Xvfb). The sample project's Trees is replaced before the start by four
# points (ogr2ogr) and a logical column Flag added to its DBF by hand:
# T, ? (the format's unknown), F, ?. The grid of Trees shows "true" and
# "false" for the two known cells and nothing for the unknowns, read by
# tesseract cell by cell; an unknown shown as true is what a surveyor would
# take for a fact. The window is 1000x700, where the base unit is 70 pixels
# and a grid row 35.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr tesseract
xvfb_start
project="$RAVOLIN_DATA_ROOT/SampleProject"
sample_project "$project"
rm -f "$project"/Trees.*
printf 'X,Y,Species\n547003,5264302,T01\n547006,5264304,T02\n547009,5264306,T03\n547012,5264308,T04\n' > "$scratch/trees.csv"
printf '"Real","Real","String(20)"\n' > "$scratch/trees.csvt"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y \
  -oo KEEP_GEOM_COLUMNS=NO -nln Trees "$project/Trees.shp" "$scratch/trees.csv" || { echo "FAIL: ogr2ogr"; exit 1; }
# ogr2ogr writes no logical column: Flag added to the DBF's bytes.
$python - "$project/Trees.dbf" "$(dirname "$xwd_py")" <<'PY' || { echo "FAIL: the logical column"; exit 1; }
import sys
sys.path.insert(0, sys.argv[2])
from dbf_cells import add_column
add_column(sys.argv[1], "Flag", "L", 1, [b"T", b"?", b"F", b"?"])
PY
[ "$($python "$(dirname "$xwd_py")/dbf_cells.py" "$project/Trees.dbf" Species Flag | tr '\n' ' ')" = \
  "T01 T T02 ? T03 F T04 ? " ] || { echo "FAIL: the layer before"; exit 1; }
window_place 1000 700
app_open "$program"
window_still

key "the main menu hidden" Escape
click "the table panel" 315 665
click "the layer list" 860 105
click "Trees chosen" 500 175
# Each row's Flag cell alone (the column from 760 to 806, rows 35 high
# from 175), an empty cell as "-".
shot grid
flags=$($python - "$(dirname "$xwd_py")" "$scratch/grid.xwd" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from screen_text import read
print(" ".join(read(sys.argv[2], (761, 176 + 35 * k, 805, 209 + 35 * k)).strip() or "-" for k in range(4)))
PY
)
[ "$flags" = "true - false -" ] || fail "the grid's Flag cells read \"$flags\", not \"true - false -\""
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

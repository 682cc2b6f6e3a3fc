#!/usr/bin/env bash
# The info views of the running program on the sample project, in a real X
# server, driven by xdotool:
# - the tool bar's Find input finds a tree by its species and opens it;
# - an Info tap on a tree lists its hits; the tree's row opens its record
#   and zooms the map to it;
# - "Table" shows the info layer's grid once "Trees" is chosen; the header's
#   menu opens the summary (its Sum and Deviation of Height by Species named
#   on its buttons and exported under the field's name), filters by a typed expression (one row is left)
#   and removes the filter, then selects by an expression (three rows turn
#   yellow, and on the map it zooms to); the selection's information card,
#   tapped over a tree once it is three seconds old, closes without Info
#   hits of the tree; "Export selected" opens the export panel, whose Cancel
#   goes back to the table; "Delete selected" asks (a tap outside the
#   question over a tree closes it, reaches no tree and deletes nothing),
#   and "Yes" deletes: ogrinfo reads the layer file with the records
#   sqlite3 keeps after the same DELETE on the layer as it was (imported by
#   ogr2ogr).
# The window is 1000x700, where the base unit is 70 pixels and a grid row 35.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo sqlite3
xvfb_start
window_place 1000 700
app_open "$program"
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
ogr2ogr -f SQLite "$scratch/trees.sqlite" "$layer" -nln trees || fail "ogr2ogr"
window_still

keys() { act_and_wait "$1" xdotool type --window "$window" --delay 40 "$2" && window_still; }
# The colour at x,y as "r g b".
colour() {
  xwd -id "$window" -silent > "$scratch/now.xwd" 2> /dev/null
  $python - "$scratch/now.xwd" "$(dirname "$xwd_py")" "$1" "$2" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
print(*pixel(load(sys.argv[1]), int(sys.argv[3]), int(sys.argv[4])))
PY
}
expect_colour() {
  local what=$1 x=$2 y=$3 want=$4 got
  got=$(colour "$x" "$y")
  [ "$got" = "$want" ] || fail "$what: $got at $x,$y, not $want"
}
# The stripe colour of the grid's second row, and the empty grid's white.
STRIPE="218 228 240"
WHITE="255 255 255"
SELECTED="255 255 128"
# The selector row's dark green above the grid.
HEADER="36 72 36"
menu() { click "the table's menu" 970 25; }

key "the main menu hidden" Escape
# The Find input: one tree of the species, whose record opens directly.
click "the find input" 140 665
keys "the searched species" Lime
key "the search" Return
expect_colour "the found record's first row" 860 120 "$WHITE"
# An Info tap on a tree off the parcels: the tap's position row, then the
# tree and the ortho image below it; the tree's row opens its record and
# brings the map to it.
click "the info tap" 245 217
[ "$(colour 990 147)" != "$(colour 990 400)" ] || fail "no result rows in the side panel"
before=$(colour 245 217)
click "the tree's record" 860 147
expect_colour "the tree's record's first row" 860 120 "$WHITE"
[ "$(colour 245 217)" != "$before" ] || fail "the map did not move to the tree"

# "Table" is the fifth unit of the Info set's bar: Info, the find input
# (two units), Measure, Table. The layer selector is the side panel's
# second row; "Trees" the first row of its list. The panel is opened again
# for the chosen layer's "Delete selected".
click "the table panel" 315 665
click "the layer list" 860 105
click "Trees chosen" 500 175
click "the table panel again" 315 665
expect_colour "five rows" 800 224 "$STRIPE"
# The menu opens beside its button; its rows are one unit each.
menu
click "the summary" 830 257
# Rows by Species, then the Sum and the Deviation of Height: the buttons
# name their aggregation, the columns keep the field's name, and so does
# the exported text (tab separated, read by python against ogrinfo).
click "the row fields" 69 105
click "Species" 500 175
click "the measure fields" 349 105
click "Height summed" 500 385
click "the measure fields again" 489 105
click "the aggregations" 757 187
click "Deviation" 500 455
click "Height's deviation" 500 385
shot summary
buttons=$($python -c 'import sys; sys.path.insert(0, sys.argv[1]); from screen_text import read
print(" ".join(read(sys.argv[2], (140, 112, 560, 140), invert=True).split()))' "$(dirname "$xwd_py")" "$scratch/summary.xwd")
[ "$buttons" = "Sum Height Deviation Height Measure number" ] || fail "the summary's buttons read: $buttons"
click "the summary exported" 69 665
summary="$RAVOLIN_DATA_ROOT/SampleProject/Sum_Export_Trees.txt"
until_done test -s "$summary" || fail "no exported summary"
ogrinfo -q -al "$layer" > "$scratch/layer.txt"
$python - "$summary" "$scratch/layer.txt" <<'PY' || fail "the exported summary"
import re, statistics, sys
rows = [line.rstrip("\r\n").split("\t") for line in open(sys.argv[1], newline="")]
text = open(sys.argv[2]).read()
species = re.findall(r"^  Species \(String\) = (.*)$", text, re.M)
heights = [float(v) for v in re.findall(r"^  Height \(Real\) = (.*)$", text, re.M)]
groups = {}
for name, h in zip(species, heights):
    groups.setdefault(name, []).append(h)
want = [["#", "Species", "Height", "Height_Dev"]]
for i, name in enumerate(sorted(groups), 1):
    want.append([str(i), name, sum(groups[name]), statistics.pstdev(groups[name])])
got = rows[:1] + [[r[0], r[1], float(r[2]), float(r[3])] for r in rows[1:]]
if got != want:
    print("want", want, "\nread", got, file=sys.stderr)
    sys.exit(1)
PY
click "the summary closed" 60 25
menu
click "the filter pop-up" 830 47
click "the filter expression" 430 350
keys "the typed filter" "[Height] < 10"
key "the filter applied" Return
expect_colour "one row after the filter" 800 224 "$WHITE"
menu
click "Remove filter" 830 117
expect_colour "five rows again" 800 224 "$STRIPE"
menu
click "the selection pop-up" 830 117
click "the selection expression" 430 350
keys "the typed selection" "[Height] > 13"
key "the selection applied" Return
expect_colour "the first row selected" 800 189 "$SELECTED"
# The map is drawn again where the selection zoomed it: the three selected
# trees in the selection's yellow (about 55 pixels each, one cut by the edge).
shot selected-map
$python - "$scratch/selected-map.xwd" "$(dirname "$xwd_py")" <<'PY' || fail "the map does not show the selected trees"
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, colours
n = colours(load(sys.argv[1]), (0, 70, 715, 625)).get((254, 254, 127), 0)
print("selected map pixels:", n)
sys.exit(0 if n >= 100 else 1)
PY
# The selection's information card lies over the map's Lime tree. Once it is
# older than three seconds a press closes it; the tap that closes it is the
# card's: no Info hits of the tree replace the table.
card() { shot "$1" && $python "$(dirname "$xwd_py")/warning_card.py" "$scratch/$1.xwd"; }
card selected-card | grep -q '^card' || fail "no card after the selection"
sleep 3.5 # the card's age, not a wait for the window
click "the card tapped over the tree" 525 101
card card-tapped | grep -q '^none' || fail "the tapped card stayed"
expect_colour "the table after the card's tap" 800 120 "$HEADER"
expect_colour "the selection after the card's tap" 800 189 "$SELECTED"
# The export panel covers the table with its rows, the file name first.
click "Export selected" 860 665
expect_colour "the export panel" 800 120 "$WHITE"
click "the export cancelled" 760 35
expect_colour "the table again" 800 120 "$HEADER"
# The question box of "Delete selected" is modal: a tap outside it on the
# Lime tree closes it, and neither reaches the map nor deletes anything.
cp "$RAVOLIN_DATA_ROOT/SampleProject/Trees.dbf" "$scratch/before.dbf"
click "Delete selected" 950 665
click "the question closed by a tap on the tree" 525 101
expect_colour "the table after the question's tap" 800 120 "$HEADER"
expect_colour "the selection after the question's tap" 800 189 "$SELECTED"
cmp -s "$scratch/before.dbf" "$RAVOLIN_DATA_ROOT/SampleProject/Trees.dbf" || fail "the closed question changed the layer"
click "Delete selected" 950 665
click "Yes" 410 385

sqlite3 "$scratch/trees.sqlite" "DELETE FROM trees WHERE height > 13; SELECT species FROM trees ORDER BY species;" \
  > "$scratch/want.txt"
names() { ogrinfo -q -al "$layer" | sed -n 's/^  Species (String) = //p' | sort > "$scratch/got.txt"; }
until_done eval 'names; cmp -s "$scratch/want.txt" "$scratch/got.txt"' \
  || fail "ogrinfo reads $(tr '\n' ' ' < "$scratch/got.txt")after the deletion; sqlite3 keeps $(tr '\n' ' ' < "$scratch/want.txt")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

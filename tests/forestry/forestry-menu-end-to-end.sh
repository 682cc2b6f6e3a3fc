#!/usr/bin/env bash
# The menu's "Forestry" in the running program on a small forest project
# (make-forest-project.sh: the parcel layer "Reszlet.map", three parcels):
# the parcel list opens with the layer's records, the first parcel ("12 A")
# is chosen and "Tree" opens its first tree volume estimation at once. Three
# taps on the 24 cm cell, a long press on the 30 cm cell that sets one tree
# of 22 m through its pop-up (the height typed with real keys), and Save:
# the python reader finds the tally in "ForestryData/TreeVol/12 A", and its
# volume function gives the estimation's volume. After a restart the same
# parcel's estimation opens with those counts on the cells (red without a
# height, green with one); Delete writes the file at once, and the list then
# shows no estimation. Every tap waits for the look of the panel it is meant
# for (forestry_looks.py). The window opens at 1340x860: the left panel is
# 280 pixels wide and a row 70 pixels high, "Forestry" the fifth row; the
# grid's cells are 268 x 70 pixels from y 140. $FORESTRY_SHOTS, when set,
# keeps the screenshots of every step there as .xwd files.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr
bash "$source_dir/tests/forestry/make-forest-project.sh" "$scratch/project" "$source_dir" > "$scratch/make.txt" 2>&1 \
  || { cat "$scratch/make.txt"; echo "FAIL: the project"; exit 1; }
xvfb_start
mkdir -p "$RAVOLIN_DATA_ROOT"
file="$RAVOLIN_DATA_ROOT/ForestryData/TreeVol/12 A"
reader="$source_dir/tests/forestry/tree_volume.py"

source "$(dirname "${BASH_SOURCE[0]}")/forestry_window.sh"
# Waits for the panel the tap is meant for, then clicks x,y in it.
tap() {
  $python "$source_dir/tests/forestry/forestry_looks.py" "$window" "$2" "$3" "$4" || give_up "$1"
  keep "$1"
}
shows() {
  $python "$source_dir/tests/forestry/forestry_looks.py" "$window" "$2" || give_up "$1"
}
# The program on the project, the parcel list from the menu (a press while
# the start-up load holds the interface is dropped: pressed again every 3 s
# until the list shows), the first parcel chosen and its estimations opened.
open_first_parcel() {
  app_start "$program" "$scratch/project/Forest.rvp"
  app_window
  app_wait_settings
  open_parcel_list "$source_dir/tests/forestry/forestry_looks.py"
  tap "first parcel" parcels 30 189
  tap "tree volumes" north 35 825
}

open_first_parcel
# No file yet: the first estimation opens at once, its grid empty.
shows "empty grid" grid
for i in 1 2 3; do
  act_and_wait "tap $i on 24 cm" xdotool mousemove --window "$window" 938 245 click 1 || break
done
# A long press is a held button: held a second whatever the drawing took,
# then until the pop-up it opened holds still.
act_and_wait "the held 30 cm cell" xdotool mousemove --window "$window" 402 315 mousedown 1
sleep 1
window_still
xdotool mouseup 1
tap "count up" popup 810 395
tap "height" popup 670 465
window_still
act_and_wait "the typed height" xdotool type --window "$window" --delay 60 22
act_and_wait "the height taken" xdotool key --window "$window" Return
tap "OK" popup 670 535
tap "save" tallied 150 825
shows "saved" list1
until_done test -f "$file" || fail "Save wrote no file"
year=$(date +%Y)
got=$($python "$reader" read "$file" 2>&1)
[ "$got" = "$(printf 'count 1\n%s/1 111:24:3:0 111:30:1:22' "$year")" ] || fail "the saved file reads $got"
volume=$($python - "$source_dir/tests/forestry" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from tree_volume import SPECIES, volume
print("%.4f" % volume(SPECIES[0], 30, 22))
PY
)
[ "$volume" != "0.0000" ] || fail "the saved tally has no volume"
stop_bounded

# After a restart the tally is there; Delete writes at once.
open_first_parcel
shows "tally again" tallied
tap "back to the list" tallied 25 25
tap "open it again" list1 640 105
tap "delete" tallied 35 825
shows "deleted" list0
until_done eval '[ "$($python "$reader" read "$file" 2>&1)" = "count 0" ]' \
  || fail "after Delete the file reads $($python "$reader" read "$file" 2>&1)"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
stop_bounded
exit $status

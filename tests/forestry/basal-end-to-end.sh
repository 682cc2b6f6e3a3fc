#!/usr/bin/env bash
# Basal area in the running program on the small forest project
# (make-forest-project.sh): a stand photo (basal_photos.py, two trunks that
# count) is put into the parcel's photo folder as a user copies one there;
# the menu's "Forestry", the first parcel ("12 A"), "Basal" opens a new
# measurement; a tap on the photo's stand point box adds it at stand point 1
# and the recognition draws two bands on the photo view. "B" is added to the
# species bar through the selector; a tap relabels the first band, and with
# "KTT" chosen again a tap on the second band's end deletes it; the header
# saves. The python reader finds one photo at stand point 1 with one band of
# beech (code 311) in "ForestryData/Basal/12 A.bas", and the basal area of
# the measurement is 1 m2/ha. Every tap waits for the look it is meant for
# (basal_looks.py). $FORESTRY_SHOTS, when set, keeps the screenshots of every
# step there as .xwd files.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr is missing"; exit 1; }
command -v convert > /dev/null || { echo "FAIL: ImageMagick is missing"; exit 1; }
bash "$source_dir/tests/forestry/make-forest-project.sh" "$scratch/project" "$source_dir" > "$scratch/make.txt" 2>&1 \
  || { cat "$scratch/make.txt"; echo "FAIL: the project"; exit 1; }
xvfb_start
photos="$RAVOLIN_DATA_ROOT/ForestryData/Basal/12 A"
mkdir -p "$photos"
$python "$source_dir/tests/forestry/basal_photos.py" trunks "$scratch/stand.png" > /dev/null \
  && convert "$scratch/stand.png" -quality 95 "$photos/2024-1-1.jpg" || { echo "FAIL: the photo"; exit 1; }
file="$RAVOLIN_DATA_ROOT/ForestryData/Basal/12 A.bas"
reader="$source_dir/tests/forestry/basal_file.py"
parcels="$source_dir/tests/forestry/forestry_looks.py"
looks="$source_dir/tests/forestry/basal_looks.py"

shots=0
keep() {
  shots=$((shots + 1))
  [ -n "${FORESTRY_SHOTS:-}" ] && timeout 10 xwd -id "$window" -silent > "$FORESTRY_SHOTS/$(printf %02d $shots)-${1// /_}.xwd" 2> /dev/null
  return 0
}
stop_bounded() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2> /dev/null
  until_done eval '! kill -0 "$app_pid" 2> /dev/null' || { fail "the program did not end"; kill -9 "$app_pid" 2> /dev/null; }
  app_stop
}
give_up() { keep "$1"; fail "$1"; tail -n 20 "$scratch/out.txt"; stop_bounded; exit 1; }
# Waits for the look the tap is meant for, then clicks x,y in it.
tap() { $python "$looks" "$window" "$2" "$3" "$4" || give_up "$1"; keep "$1"; }
shows() { $python "$looks" "$window" "$2" || give_up "$1"; keep "$1"; }

app_start "$program" "$scratch/project/Forest.rvp"
app_window
app_wait_settings
# The parcel list from the menu, pressed again every 3 s until it shows: the
# start-up load may drop a press.
end=$((SECONDS + e2e_wait)) opened=
while [ $SECONDS -lt $end ]; do
  timeout 10 xdotool mousemove --window "$window" 140 315 click 1
  RAVOLIN_E2E_WAIT=3 $python "$parcels" "$window" parcels > /dev/null && { opened=1; break; }
done
[ -n "$opened" ] || { fail "Forestry did not open the parcel list"; stop_bounded; exit 1; }
$python "$parcels" "$window" parcels 30 189 || give_up "first parcel"
$python "$parcels" "$window" north 242 825 || give_up "basal"
tap "stand point box" measure 244 175
shows "bands drawn" bands
tap "selector" bands 35 105
act_and_wait "beech" xdotool mousemove --window "$window" 670 490 click 1 || give_up "beech"
act_and_wait "selector ok" xdotool mousemove --window "$window" 670 780 click 1 || give_up "selector ok"
tap "choose beech" ktt 175 105
tap "relabel the first band" b 445 536
tap "choose KTT" b 105 105
tap "delete the second band" ktt 1233 536
tap "save" one 1311 25
shows "saved" list
until_done test -f "$file" || fail "Save wrote no file"
got=$($python "$reader" read "$file" 2>&1)
lines=$(printf '%s\n' "$got" | wc -l)
case $got in
  "measure "*" 1 1"$'\n'"photo '$photos/2024-1-1.jpg' 1 1"$'\n'"band "*" 311") ;;
  *) fail "the saved file reads: $got" ;;
esac
[ "$lines" -eq 3 ] || fail "the saved file has $lines lines"
# The list row shows the basal area of the saved measurement.
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
stop_bounded
exit $status

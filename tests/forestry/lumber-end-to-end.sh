#!/usr/bin/env bash
# Lumber recording in the running program on the small forest project
# (make-forest-project.sh), whose parcel "12 A" has a damaged record file
# (kept aside as "12 A.unread", said on a card): the first parcel, "Lumber", "New
# income"; on the record's tabs a pile (length 4 m, stack 2 m, species
# chosen from the list), a single log (30 cm, 4 m) and a grouped item whose
# diameter table counts three logs of 24 cm and two of 26 cm through the
# count pop-up; Save. The python reader finds the three items and their
# volumes in "ForestryData/LumberRec/12 A". After a restart the record opens
# with its three items; Delete writes the file at once and the list is empty
# when opened again. Every tap waits for the look of the panel it is meant
# for (forestry_looks.py); typed numbers go through real keys. The window is
# 1340x860: the module bar's "Lumber" at 104,825, the record's tabs at y 105,
# rows 70 pixels high from y 140. $FORESTRY_SHOTS, when set, keeps the
# screenshots of every step there as .xwd files.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr
bash "$source_dir/tests/forestry/make-forest-project.sh" "$scratch/project" "$source_dir" > "$scratch/make.txt" 2>&1 \
  || { cat "$scratch/make.txt"; echo "FAIL: the project"; exit 1; }
xvfb_start
mkdir -p "$RAVOLIN_DATA_ROOT"
file="$RAVOLIN_DATA_ROOT/ForestryData/LumberRec/12 A"
reader="$source_dir/tests/forestry/lumber.py"
looks="$source_dir/tests/forestry/forestry_looks.py"

source "$(dirname "${BASH_SOURCE[0]}")/forestry_window.sh"
# Waits for the panel the tap is meant for, then clicks x,y in it.
tap() { $python "$looks" "$window" "$2" "$3" "$4" || give_up "$1"; keep "$1"; }
shows() { $python "$looks" "$window" "$2" || give_up "$1"; }
# Types a number into the item panel's input at x,y.
enter() {
  tap "$1" litem "$2" "$3"
  window_still
  act_and_wait "$1 typed" xdotool type --window "$window" --delay 60 "$4" || give_up "$1 typed"
  act_and_wait "$1 taken" xdotool key --window "$window" Return || give_up "$1 taken"
  shows "$1 back" litem
}
# A long press on a diameter cell, held until its pop-up holds still.
hold() {
  shows "$1" "$2"
  act_and_wait "$1" xdotool mousemove --window "$window" "$3" "$4" mousedown 1 || give_up "$1"
  sleep 1
  window_still
  xdotool mouseup 1
  shows "$1 pop-up" lcount
}
count_up() {
  for _ in $(seq "$1"); do
    act_and_wait "count up" xdotool mousemove --window "$window" 810 430 click 1 || give_up "count up"
  done
}
# The program on the project, the parcel list from the menu (pressed again
# every 3 s until it shows: the start-up load may drop a press), the first
# parcel chosen and its lumber records opened.
open_lumber() {
  app_start "$program" "$scratch/project/Forest.rvp"
  app_window
  app_wait_settings
  open_parcel_list "$looks"
  shows "the list opens with no parcel chosen" parcels_none
  tap "first parcel" parcels 30 189
  tap "lumber" north 104 825
}

# A damaged record file of the parcel: it is kept aside with a word, the
# list starts empty, and the save below never lands on it.
mkdir -p "$(dirname "$file")"
printf 'Bramsel_LumberRecTable\n\005\000cut' > "$file"
cp "$file" "$scratch/damaged"
open_lumber
until_done cmp -s "$file.unread" "$scratch/damaged" || fail "the damaged file was not kept aside"
card() { xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null && [ "$($python "$(dirname "$xwd_py")/warning_card.py" "$scratch/card.xwd" | cut -d' ' -f1)" = "$1" ]; }
until_done card card || fail "no card said the damaged file"
# A tap on the card sends it away: the empty list's look below needs it gone.
act_and_wait "the card tapped" xdotool mousemove --window "$window" 670 100 click 1
tap "new income" list0 150 825
# A pile.
tap "pile tab" lrec 340 105
tap "add pile" lpile0 640 175
enter "pile length" 640 315 4
enter "stack length" 640 385 2
tap "pile species" litem 1318 187
tap "beech" lchoice 670 430
tap "add the pile" litem 150 825
# A single log.
tap "single tab" lpile1 570 105
tap "add single" lsingle0 640 175
tap "single species" litem 1318 187
tap "beech" lchoice 670 430
enter "log length" 640 315 4
enter "log diameter" 640 455 30
tap "add the log" litem 150 825
# A grouped item through the diameter table.
tap "group tab" lsingle1 790 105
tap "add group" lgroup0 640 175
tap "group species" litem 1318 187
tap "common oak" lchoice 670 150
enter "group length" 640 315 4
tap "diameter table" litem 640 455
hold "24 cm" lgrid 938 175
count_up 3
tap "24 cm set" lcount 670 500
hold "26 cm" lgrid 1205 175
count_up 2
tap "26 cm set" lcount 670 500
tap "table saved" lgrid2 150 825
tap "add the group" litem 150 825
tap "save the record" lgroup1 150 825
shows "saved" list1
until_done test -f "$file" || fail "Save wrote no file"
got=$($python "$reader" read "$file" 2>&1)
for want in "count 1" " 311  1 1 1 0 4.0 2.0 1.7 7.9995" " 311  1 2 1 30 4.0 0.0 1.7 0.320451" \
  " 111  1 3 1 0 4.0 0.0 1.7 1.106512" "24:3 26:2"; do
  case $got in *"$want"*) ;; *) fail "the saved file lacks '$want': $got" ;; esac
done
cmp -s "$file.unread" "$scratch/damaged" || fail "the kept damaged file changed"
stop_bounded

# After a restart the record holds its three items; Delete writes at once.
open_lumber
tap "the record" list1 640 105
tap "all items" lrec 1225 105
tap "delete" lall3 1000 825
shows "deleted" list0
until_done eval '[ "$($python "$reader" read "$file" 2>&1)" = "count 0" ]' \
  || fail "after Delete the file reads $($python "$reader" read "$file" 2>&1)"
tap "close the list" list0 25 25
tap "lumber again" north 104 825
shows "still gone" list0
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
stop_bounded
exit $status

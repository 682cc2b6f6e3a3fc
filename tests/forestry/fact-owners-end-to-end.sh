#!/usr/bin/env bash
# A parcel's money book and its owners' payment in the running program, on
# the forest project with its land parcels and owners (make-forest-project.sh
# with forest-layers) and a base data file of one income and one outgo kind.
# The menu's "Forestry", the first parcel ("12 A", land parcel "Erdo 101"):
# "Owners" lists the land parcel and its two owners. "Fact": an outgo (Fuel,
# 500) and an income (Sale, 1500) added through the cost type choice and the
# number pad, each saved; the income/outgo row then shows both bars, and the
# python reader finds both records in "ForestryData/FactRecording/12 A".
# "Payment" fills the payment table, "Pay" stamps it: the card "Owners are
# paid!" shows, and both records carry one payment date. "Pay" again
# stamps nothing: no card, the file as it was. After a restart the list
# reads the stamped records back, and the file still holds the stamps.
# Every tap waits for the look of the panel it is meant for
# (forestry_looks.py); $FORESTRY_SHOTS, when set, keeps the screenshots.
#   fact-owners-end-to-end.sh PROGRAM SOURCE_DIR FOREST_LAYERS
set -u
program=$1
source_dir=$2
layers=$3
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr
bash "$source_dir/tests/forestry/make-forest-project.sh" "$scratch/project" "$source_dir" "$layers" \
  > "$scratch/make.txt" 2>&1 || { cat "$scratch/make.txt"; echo "FAIL: the project"; exit 1; }
xvfb_start
mkdir -p "$RAVOLIN_DATA_ROOT/ForestryData"
printf '/ kinds of income and cost\r\n#CostType\r\nIncome\r\n\tSale|1|Timber sale|\r\nCosts\r\n\tFuel|2|Fuel costs|\r\n#Operation\r\n\tNone|0|None|\r\n' \
  > "$RAVOLIN_DATA_ROOT/ForestryData/ForestryBaseData.txt"
file="$RAVOLIN_DATA_ROOT/ForestryData/FactRecording/12 A"
reader="$source_dir/tests/forestry/fact_records.py"
looks="$source_dir/tests/forestry/forestry_looks.py"

source "$(dirname "${BASH_SOURCE[0]}")/forestry_window.sh"
# Waits for the panel the tap is meant for, then clicks x,y in it.
tap() {
  $python "$looks" "$window" "$2" "$3" "$4" || give_up "$1"
  keep "$1"
}
shows() {
  $python "$looks" "$window" "$2" || give_up "$1"
  keep "$1"
}
# The parcel list from the menu (pressed again every 3 s while the start-up
# load holds the interface), the first parcel chosen.
open_first_parcel() {
  app_start "$program" "$scratch/project/Forest.rvp"
  app_window
  app_wait_settings
  open_parcel_list "$looks"
  tap "first parcel" parcels 30 189
}
# Add new, the cost type's group and item ($2, $3: the rows of the choice),
# the price typed on the number pad, Save.
add_fact() {
  local what=$1 group_y=$2 item_look=$3 item_y=$4 price=$5 after=$6
  tap "$what: add new" "$7" 640 105
  tap "$what: cost type" factrec 1318 117
  tap "$what: group" fchoice 670 "$group_y"
  tap "$what: kind" "$item_look" 670 "$item_y"
  tap "$what: price" factrec 640 525
  window_still
  act_and_wait "$what: the typed price" xdotool type --window "$window" --delay 60 "$price"
  act_and_wait "$what: the price taken" xdotool key --window "$window" Return
  tap "$what: save" factrec 300 825
  shows "$what: saved" "$after"
}

open_first_parcel
# The owners of the land parcel, then back to the parcel list.
tap "owners" north 385 825
tap "owner list" owners 25 25
tap "fact records" north 315 825
add_fact outgo 220 ffuel 290 500 fact1 fact0
until_done test -f "$file" || fail "Save wrote no file"
add_fact income 150 fsale 220 1500 fact2 fact1
got=$($python "$reader" read "$file" 2>&1)
[ "$got" = "$(printf 'count 2\n||Fuel|None|0.0|500.0|0.0\n||Sale|None|0.0|1500.0|0.0')" ] \
  || fail "the saved file reads $got"

tap "payment" fact2 300 825
tap "pay" payment 300 825
shows "paid" paid
stamps=$($python "$reader" read "$file" 2>&1 | sed -n '2,$s/.*|//p' | sort -u)
[ "$(printf '%s\n' "$stamps" | wc -l)" = 1 ] && [ "$stamps" != "0.0" ] \
  || fail "the records are not stamped alike: $stamps"
cp "$file" "$scratch/paid"
# The card goes with a tap; Pay again stamps nothing and says nothing.
tap "the card" paid 650 100
tap "pay again" payment 300 825
window_still
tap "back to the list" payment 25 25
shows "no card" fact2
cmp -s "$file" "$scratch/paid" || fail "the second Pay changed the file"
stop_bounded

# After a restart the list reads the stamped records.
open_first_parcel
tap "fact records again" north 315 825
shows "records again" fact2
cmp -s "$file" "$scratch/paid" || fail "the file changed after the restart"
again=$($python "$reader" read "$file" 2>&1 | sed -n '2,$s/.*|//p' | sort -u)
[ "$again" = "$stamps" ] || fail "the stamps after the restart: $again"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
stop_bounded
exit $status

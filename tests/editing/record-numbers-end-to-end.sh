#!/usr/bin/env bash
# Numbers at the edges of a field typed into a record's field list in the
# running program, in a real X server. The Find input opens the sample
# project's Lime tree; its Height is Real(24.15). Each value of the table is
# typed into the Height row's editor: one whose text at 15 decimals is wider
# than 24 characters, or that has more decimals than 15, is refused with a
# message card naming the field and the file stays as it was; the one at the
# width's edge is saved by the header's save mark and ogrinfo reads it as
# python's Decimal writes it at 15 decimals. Then the Selection panel's
# "Calculate", with nothing selected, writes every record. The window is
# 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start
window_place 1000 700
app_open "$program"
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
window_still

keys() { act_and_wait "$1" xdotool type --window "$window" --delay 40 -- "$2" && window_still; }
# The Height of every record, as ogrinfo prints it.
heights() { ogrinfo -q -al "$layer" | sed -n 's/^  Height (Real) = //p'; }
# The text of the message card below the set bar, spaces left out.
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 225 75 772 132 | tr -d ' \n'; }

key "the main menu hidden" Escape
click "the find input" 140 665
keys "the searched species" Lime
key "the search" Return
# Lime is the second record; the Height row is the record list's second.
# A refused value leaves its editor open for the next one; its card is
# tapped away, so that each refusal shows a card of its own.
editing=0
# The refusals come first, in one editor; the value at the width's edge last.
for value in 123456789 -99999999 9007199254740992 0.1234567890123456 -9999999.5; do
  want=$($python -c 'import sys; from decimal import Decimal as D
t = sys.argv[1]; s = format(D(t), ".15f")
print(s if len(s) <= 24 and len(t.partition(".")[2]) <= 15 else "refused")' "$value")
  heights > "$scratch/before.txt"
  [ $editing = 1 ] || click "the Height editor for $value" 860 175
  act_and_wait "the old text removed" xdotool key --window "$window" --repeat 30 --delay 20 BackSpace
  window_still
  keys "the Height $value" "$value"
  key "the Height $value entered" Return
  if [ "$want" = refused ]; then
    editing=1
    text=$(card_text "refused-$value")
    case "$text" in
      *Height:*) ;;
      *) fail "$value: no message card naming the field (read: $text)" ;;
    esac
    heights | cmp -s - "$scratch/before.txt" || fail "$value: the refused value changed the file"
    click "the card of $value dismissed" 500 103
  else
    editing=0
    click "the record saved with $value" 970 25
    until_done eval '[ "$(heights | sed -n 2p)" = "$want" ]' \
      || fail "$value: ogrinfo reads $(heights | sed -n 2p), python's Decimal gives $want"
    heights | sed 2d | cmp -s - <(sed 2d "$scratch/before.txt") || fail "$value: other records changed"
  fi
done

# The Selection panel's "Calculate" with nothing selected starts on every
# record: "[Height] + 1" reaches all five (each fits the width).
heights > "$scratch/before.txt"
$python -c 'import sys; from decimal import Decimal as D
[print(format(D(v) + 1, ".15f")) for v in open(sys.argv[1]).read().split()]' "$scratch/before.txt" > "$scratch/want.txt"
# "Select" is the sixth unit of the Info set's bar; the Selection panel's
# layer row opens the layer list, whose first row is Trees.
click "the selection panel" 374 665
click "the layer list" 860 105
click "Trees chosen" 500 175
# The wheel scrolls the panel to its end, where "Calculate" ends the
# "Selected objects" row.
xdotool mousemove --window "$window" 860 400
for _ in $(seq 12); do xdotool click 5; done
window_still
click "the calculator" 952 455
click "the field list" 757 292
click "Height" 500 245
click "the expression editor" 500 355
keys "the expression" "[Height] + 1"
key "the expression taken" Return
click "the calculation run" 752 198
until_done eval 'heights | cmp -s - "$scratch/want.txt"' \
  || fail "the calculator without a selection: ogrinfo reads $(heights | tr '\n' ' '), python gives $(tr '\n' ' ' < "$scratch/want.txt")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

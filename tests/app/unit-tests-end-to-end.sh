#!/usr/bin/env bash
# The self checks in the running program: a start without a warning card,
# then Software, Unit tests and the "General test", "File test" and "Table
# test" rows, each answered by an information card (outlined icon, the row's
# label as its second line) rather than an error card (filled icon, no
# second line). The data root keeps no trace of the checks.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

xvfb_start
app_start "$program"
app_window
app_wait_settings
window_still
shot start
card=$($python "$(dirname "$xwd_py")/warning_card.py" "$scratch/start.xwd")
[[ $card == none* ]] || fail "a card was up after the start: a self check failed"
wait_for_text "$scratch/out.txt" "^Self checks: [0-9]* ms$" || fail "the start-up checks did not all pass"

# Dark pixels of the card's icon and of its second line, and the digest of
# that line, in the default window.
card_state() {
  xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null || return 1
  $python - "$scratch/card.xwd" "$xwd_py" <<'PY'
import hashlib, os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
def dark(x0, x1, y0, y1):
    return [(x, y) for x in range(x0, x1) for y in range(y0, y1) if sum(pixel(img, x, y)) < 200]
icon, line = dark(400, 432, 80, 112), dark(435, 640, 114, 132)
print(len(icon), len(line), hashlib.md5(repr(line).encode()).hexdigest())
PY
}
# Menu entries are 70 pixels high under the header: Software is the eighth;
# its panel's "Unit tests" row the fifth under its header.
# The start-up load drops presses and an optimised program ends it at any
# moment: Software is pressed until its page opens, known by its text.
press_until_page 140 525 || fail "Software did not open its panel"
in_software() {
  shot read || return 1
  $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/read.xwd" 0 70 280 840 | grep -qi "Unit tests"
}
until_done in_software || fail "not the software panel"
act_and_wait "Unit tests did not open the list" tap 140 385
window_still
last=none
succeeded() {
  read -r icon line digest < <(card_state) || return 1
  [ "$digest" != "$last" ] && [ "$icon" -gt 20 ] && [ "$icon" -lt 400 ] && [ "$line" -gt 20 ]
}
for row in "General 105" "File 175" "Table 245"; do
  set -- $row
  tap 140 "$2"
  until_done succeeded || { fail "$1 test did not report success"; continue; }
  read -r _ _ last < <(card_state)
done
app_stop
for name in unitTest.dat file1234.txt Folder1234 Folder12345; do
  [ -e "$RAVOLIN_DATA_ROOT/$name" ] && fail "$name was left in the data root"
done
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

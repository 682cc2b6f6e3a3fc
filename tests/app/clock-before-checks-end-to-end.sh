#!/usr/bin/env bash
# A clock set before the date check's reference moment: the program starts,
# its printed start-up line names the date check's failure once, the warning
# card is up on the screen with the failure's text as its second line, the
# program goes on taking input (a click on the card puts it away), and none of the
# checks after it run (the File check's file never appears).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs faketime
# The clock library comes before the sanitizer's runtime in the load order.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

xvfb_start
app_start faketime -f "@2016-03-01 10:00:00" "$program"
app_window
app_wait_settings
wait_for_text "$scratch/out.txt" "Self checks:" || fail "the checks' time was not printed"
failures=$(grep -c "^Self checks: .*, DateTime test failed$" "$scratch/out.txt")
[ "$failures" = 1 ] || fail "the date check's failure was reported $failures times"
grep -q "^Self checks: " "$scratch/out.txt" && [ "$(grep -c '^Self checks: ' "$scratch/out.txt")" = 1 ] \
  || fail "the chain did not run once"

# The card and the dark pixels of its second line (the warning's text).
card_state() {
  xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null || return 1
  $python - "$scratch/card.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import card_width, load, pixel
img = load(sys.argv[1])
base = min(70, min(img[0], img[1]) // 5)
line = [(x, y) for x in range(435, 640) for y in range(114, 132) if sum(pixel(img, x, y)) < 200]
print("card" if card_width(img) >= 6 * base else "none", len(line))
PY
}
warned() {
  read -r shown line < <(card_state) || return 1
  [ "$shown" = card ] && [ "$line" -gt 20 ]
}
until_done warned || fail "no warning card with the failure's text on the screen"
put_away() {
  read -r shown _ < <(card_state) || return 1
  [ "$shown" = none ]
}
read -r w _ < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
xdotool mousemove --window "$window" $((w / 2)) 100 click 1
until_done put_away || fail "the warning card stayed: the program took no input"
app_stop
[ -e "$RAVOLIN_DATA_ROOT/unitTest.dat" ] && fail "a later check ran"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

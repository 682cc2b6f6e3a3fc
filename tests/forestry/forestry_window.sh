# Steps the forestry window scripts share; needs xvfb_common.sh.

# Each step's screenshot, numbered, kept in $FORESTRY_SHOTS when that is set.
shots=0
keep() {
  shots=$((shots + 1))
  [ -n "${FORESTRY_SHOTS:-}" ] && timeout 10 xwd -id "$window" -silent > "$FORESTRY_SHOTS/$(printf %02d $shots)-${1// /_}.xwd" 2> /dev/null
  return 0
}
# Fails WHAT, keeps the screen and the program's last words, and ends it.
give_up() { keep "$1"; fail "$1"; tail -n 20 "$scratch/out.txt"; stop_bounded; exit 1; }

# The parcel list from the menu, pressed again every 3 s until it shows (the
# start-up load may drop a press); $1 is the looks program that knows it.
open_parcel_list() {
  local end=$((SECONDS + e2e_wait))
  while [ $SECONDS -lt $end ]; do
    timeout 10 xdotool mousemove --window "$window" 140 315 click 1
    RAVOLIN_E2E_WAIT=3 $python "$1" "$window" parcels > /dev/null && return 0
  done
  fail "Forestry did not open the parcel list"
  stop_bounded
  exit 1
}

# Steps the forestry window scripts share; needs xvfb_common.sh.

# Ends the program, killing it when it does not end by itself in time.
stop_bounded() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2> /dev/null
  until_done eval '! kill -0 "$app_pid" 2> /dev/null' || { fail "the program did not end"; kill -9 "$app_pid" 2> /dev/null; }
  app_stop
}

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

#!/usr/bin/env bash
# A clock set before the date check's reference moment: the program starts,
# its printed start-up line names the date check's failure once, and none of
# the checks after it run (the File check's file never appears).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v faketime > /dev/null || { echo "FAIL: faketime is missing"; exit 1; }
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
app_stop
[ -e "$RAVOLIN_DATA_ROOT/unitTest.dat" ] && fail "a later check ran"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

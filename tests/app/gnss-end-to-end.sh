#!/usr/bin/env bash
# The program in a real X server with a receiver replayed from the data
# root's "rvNmeaLog.txt": "Connect after start up" connects it and, with the
# position log on, the day's log layer joins the project. The satellite
# panel's position rows, read by tesseract, must show a fed fix as cs2cs
# projects it into the project's UTM zone, and later another one: the
# position moves with the receiver. The window opens at its default size
# (1340x860), where a row is 70 pixels and the left panel 280 wide.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs tesseract cs2cs
screen_text="$(dirname "$xwd_py")/screen_text.py"
source "$(dirname "$0")/../support/satellite_panel.sh"

root="$scratch/root"
mkdir -p "$root"
# A receiver walking north at 19°03' E, one fix every 200 ms of the replay,
# which starts over at its end.
count=60
$python "$(dirname "$xwd_py")/nmea_walk.py" "$root/rvNmeaLog.txt" 01903.0000 37.5 0.02 $count
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n\tsmartGnssZoom=1\n' \
  > "$root/Ravolin.settings"
# The fed fixes in the project's zone, in the walk's order.
$python -c 'import sys
for k in range(int(sys.argv[1])):
    print("19.05 %.12f" % (47 + (37.5 + k * 0.02) / 60))' $count \
  | cs2cs -f %.3f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84 > "$scratch/fed.txt"

xvfb_start

app_start "$program"
app_window

# The start-up load, then the first logged fix saves the project with the log layer.
project="$root/SampleProject/SampleProject.rvp"
wait_for_text "$project" "PositionLog_" || fail "no position reached the position log"

# Settings, pressed until it opens, then GNSS and the satellite panel from its foot.
press_until_page 140 455 || fail "the settings did not open"
window_still
act_and_wait "GNSS" xdotool mousemove --window "$window" 140 385 click 1
window_still
act_and_wait "the satellite panel" xdotool mousemove --window "$window" 140 $((860 - 35)) click 1

first=
until_done eval 'first=$(shown_fix); [ -n "$first" ]' \
  || fail "the satellite panel shows no fed position: $(cat "$scratch/panel.txt")"
if [ -n "$first" ]; then
  until_done eval 'now=$(shown_fix); [ -n "$now" ] && [ "$now" != "$first" ]' \
    || fail "the shown position stayed at fix $first: $(cat "$scratch/panel.txt")"
fi
kill -0 "$app_pid" 2> /dev/null || { fail "the program ended"; tail -n 20 "$scratch/out.txt"; }
app_stop
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
exit $status

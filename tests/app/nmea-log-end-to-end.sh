#!/usr/bin/env bash
# "Nmea log" switched on while the program replays that very log, in a real
# X server: the switch is turned back off with a message pop-up and the log
# file keeps every byte, where recording into it would cut it and the replay
# would read its own echo. The replay starts at start-up (port 16) and goes
# round the log for as long as it runs; the switch is the last row of the
# GNSS panel's first page, reached by folding its three sections above, and
# is tapped once the replayed position is seen moving on the map. Each tap
# waits for the text (tesseract) of what the one before it opened.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs tesseract

root="$RAVOLIN_DATA_ROOT"
settings="$root/Ravolin.settings"
mkdir -p "$root"
$python "$(dirname "$xwd_py")/nmea_walk.py" "$root/rvNmeaLog.txt" 02137.5300 31.70 0.002
cp "$root/rvNmeaLog.txt" "$scratch/replayed.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n' > "$settings"

xvfb_start
app_start "$program"
app_window

# A press the start-up load drops is repeated until the menu's page changes.
press_until_page 140 455 || { fail "the Settings entry did not open its page"; exit 1; }
wait_for_screen '*GNSS*' --invert 0 70 280 420 || fail "no GNSS entry on the Settings page: $screen_read"
tap 140 385
wait_for_screen '*Locationsource*' 0 140 280 210 || fail "the GNSS panel did not open: $screen_read"
# Each folded section brings the next one's header up by its rows.
tap 255 317
wait_for_screen '*Antenna*' --invert 0 350 280 420 || fail "Precision did not fold: $screen_read"
tap 255 387
wait_for_screen '*Eccentricantenna*' --invert 0 420 280 490 || fail "Antenna did not fold: $screen_read"
tap 255 457
wait_for_screen '*Nmealog*' 0 700 280 735 || fail "Eccentric antenna did not fold: $screen_read"
# The replayed receiver walks north: its red position mark stands higher on
# the map in a later look.
mark_row() {
  shot mark && $python - "$scratch/mark.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
rows = [y for y in range(72, 788) for x in range(282, img[0]) if pixel(img, x, y) == (224, 0, 0)]
print(sum(rows) // len(rows) if len(rows) > 20 else "")
PY
}
first=
moving() {
  local now
  now=$(mark_row)
  [ -n "$now" ] || return 1
  [ -n "$first" ] && [ "$now" -lt "$first" ] && return 0
  first=$now
  return 1
}
until_done moving || fail "the replayed position was not seen moving on the map"
shot off
tap 257 745
# The replay refuses the switch: it shows off again and the message pop-up
# at the top of the map says why.
switch_off() {
  shot now && $python - "$scratch/off.xwd" "$scratch/now.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load

def switch(img):
    w, h, bpl, px = img
    return b"".join(px[y * bpl + 4 * 230:y * bpl + 4 * 280] for y in range(720, 765))

sys.exit(switch(load(sys.argv[1])) != switch(load(sys.argv[2])))
PY
}
wait_for_screen '*NMEAlog*replayed*notrecorded*' 392 72 945 135 || fail "no message said the replayed log is not recorded: $screen_read"
until_done switch_off || fail "the switch did not show off again"
cmp -s "$scratch/replayed.txt" "$root/rvNmeaLog.txt" || fail "the replayed log changed: $(wc -c < "$root/rvNmeaLog.txt") bytes"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The GNSS status strip of the running program in a real X server, over a
# receiver replayed from the data root's "rvNmeaLog.txt" (a fix of quality
# 1 at rest): a click on the Stakeout set button, then on the set's last
# tool-bar item, "Status", shows the strip over the bottom of the map, its
# fix-colour square among the readouts; a second click hides it again.
# Read from xwd screenshots.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

root="$RAVOLIN_DATA_ROOT"
window_place 1000 700
$python "$(dirname "$xwd_py")/nmea_walk.py" "$root/rvNmeaLog.txt" 01903.0000 37.5 0
# A fix of quality 1 passes the "GPS" requirement: the square is green.
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n\tGnssSoulution=1\n' > "$root/Ravolin.settings"
xvfb_start

app_start "$program"
app_window
# Clicks count once the start-up load is over: the first fix of the
# receiver then saves the project with the day's position log.
wait_for_text "$root/SampleProject/SampleProject.rvp" "PositionLog_" || fail "the program did not take the receiver's fixes"
# Escape hides the menu: the centre panel takes the whole width. The window
# of 1000 x 700 has a base unit of 70 pixels; the set bar holds the menu,
# the layer selector and then View, Info, Survey, Draw, Stakeout. The
# Stakeout set's tool bar: satellites, target, the three coordinates,
# abort, input, line and "Status", one unit each.
base=70
act_and_wait "Escape" xdotool key --window "$window" Escape
act_and_wait "the Stakeout set" xdotool mousemove --window "$window" $((6 * base + base / 2)) $((base / 2)) click 1

# Exit 0 when the band over the tool bar, where the strip goes, holds the
# square of the fix colour (green 0x009000): a run of at least a fifth of a
# unit on each of as many rows.
cat > "$scratch/strip.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
img, base = load(sys.argv[2]), int(sys.argv[3])
w, h, bpl, px = img
rows = 0
for y in range(h - 2 * base, h - base):
    if any(e - s >= base // 5 for s, e in runs(img, y, (0x00, 0x90, 0x00))):
        rows += 1
print("rows with the square:", rows)
sys.exit(0 if rows >= base // 5 else 1)
PY
strip_shows() {
  shot now && $python "$scratch/strip.py" "$(dirname "$xwd_py")" "$scratch/now.xwd" $base > "$scratch/strip.txt"
}
strip_hidden() { ! strip_shows; }

strip_hidden || fail "the strip shows before the click: $(cat "$scratch/strip.txt")"
status_x=$((8 * base + base / 2))
status_y=$((700 - base / 2))
xdotool mousemove --window "$window" $status_x $status_y click 1
until_done strip_shows || fail "Status did not show the strip: $(cat "$scratch/strip.txt")"
xdotool mousemove --window "$window" $status_x $status_y click 1
until_done strip_hidden || fail "a second Status did not hide the strip: $(cat "$scratch/strip.txt")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
app_stop
exit $status

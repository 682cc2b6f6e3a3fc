#!/usr/bin/env bash
# The satellite panel of the running program in a real X server, over a
# receiver replayed from the data root's "rvNmeaLog.txt" (GPS and Galileo
# satellites in view): a click on the Stakeout set button, then on the
# set's first tool-bar item, the satellite command, opens the panel. The
# screenshot shows its legend bars and, above them in the sky plot, the
# satellites in their constellations' colours. Read from xwd screenshots.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

root="$RAVOLIN_DATA_ROOT"
window_place 1000 700
# A receiver at rest: each epoch the satellites in view, then the fix;
# written while the X server starts.
$python - "$root/rvNmeaLog.txt" <<'PY' &
import sys
def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return "$%s*%02X\r\n" % (body, s)
gps = [(5, 70, 40, 45), (12, 40, 120, 40), (17, 25, 220, 38), (24, 55, 300, 42)]
galileo = [(3, 60, 200, 41), (8, 30, 20, 37)]
def gsv(talker, sats):
    fields = ",".join("%02d,%02d,%03d,%02d" % s for s in sats)
    return nmea("%sGSV,1,1,%02d,%s" % (talker, len(sats), fields))
with open(sys.argv[1], "w", newline="") as f:
    for k in range(60):
        f.write(gsv("GP", gps))
        f.write(gsv("GA", galileo))
        f.write(nmea("GPGGA,1200%02d,4737.5000,N,01903.0000,E,1,06,0.8,120.0,M,40.0,M,," % (k % 60)))
PY
maker_pid=$!
xvfb_start
wait $maker_pid
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n' > "$root/Ravolin.settings"

app_start "$program"
app_window
# Clicks count once the start-up load is over: the first fix of the
# receiver then saves the project with the day's position log.
project="$root/SampleProject/SampleProject.rvp"
wait_for_text "$project" "PositionLog_" || fail "the program did not take the receiver's fixes"
# Escape hides the menu: the centre panel takes the whole width.
xdotool key --window "$window" Escape; sleep 0.1
shot start
# The window of 1000 x 700 has a base unit of 70 pixels; the set bar holds
# the menu, the layer selector and then View, Info, Survey, Draw, Stakeout.
base=70
echo $base > "$scratch/layout.txt"
# The Stakeout set's bar starts with the satellite command.
xdotool mousemove --window "$window" $((6 * base + base / 2)) $((base / 2)) click 1; sleep 0.1
xdotool mousemove --window "$window" $((base / 2)) $((700 - base / 2)) click 1

check_sats() {
  $python - "$scratch" "$(dirname "$xwd_py")" <<'PY'
import re, sys; sys.path.insert(0, sys.argv[2])
from xwd import *
base = int(open(sys.argv[1] + "/layout.txt").read().split()[0])
GPS, GLONASS, GALILEO = (0x00, 0x99, 0xCC), (0xCC, 0x33, 0x33), (0xFF, 0xCC, 0x33)

def pattern(colour, n=1):
    """n pixels of one colour in a row, as the xwd bytes hold them."""
    return re.compile((re.escape(bytes(reversed(colour))) + b".") * n, re.S)

def rows_with(img, colour, n=1):
    """The rows holding n pixels of the colour side by side."""
    w, h, bpl, px = img
    return sorted({m.start() // bpl for m in pattern(colour, n).finditer(px) if m.start() % 4 == 0})

def count(img, colour, y0, y1):
    w, h, bpl, px = img
    return sum(1 for m in pattern(colour).finditer(px, y0 * bpl, y1 * bpl) if m.start() % 4 == 0)

ok = True
start, sats = load(sys.argv[1] + "/start.xwd"), load(sys.argv[1] + "/sats.xwd")
# The legend's GPS bar is the first wide run of its colour.
if rows_with(start, GPS, base // 2):
    print("FAIL: a legend shows before the click"); ok = False
bars = rows_with(sats, GPS, base // 2)
if not bars:
    print("FAIL: no legend after the click"); ok = False
else:
    top = bars[0]
    # The Glonass bar lies below the GPS bar.
    if not [y for y in rows_with(sats, GLONASS, base // 2) if y > top]:
        print("FAIL: no Glonass bar under the GPS bar"); ok = False
    # Above the legend, in the sky plot, the satellites' dots.
    for name, colour in (("GPS", GPS), ("Galileo", GALILEO)):
        n = count(sats, colour, 0, top)
        if n < 10:
            print("FAIL: no %s satellite in the sky plot (%d pixels)" % (name, n)); ok = False
sys.exit(0 if ok else 1)
PY
}
# The panel shows at the next frame; a slow machine gets a few more.
for try in 1 2 3 4; do
  sleep 0.4
  shot sats
  check_sats > "$scratch/check.txt" && break
  [ $try = 4 ] && { cat "$scratch/check.txt"; fail "the satellite panel does not show the replayed satellites"; }
done
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

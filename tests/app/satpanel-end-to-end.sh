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
xvfb_start

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root"
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 700\n' > "$root/config.ini"
# A receiver at rest: each epoch the satellites in view, then the fix.
$python - "$root/rvNmeaLog.txt" <<'PY'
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
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n' > "$root/Ravolin.settings"

app_start "$program"
app_window
# The base unit and the chosen set's button (Info at start), as the tool-bar
# run finds them, once the splash has given way to the window's panels.
find_layout() {
  $python - "$scratch" "$(dirname "$xwd_py")" <<'PY' > "$scratch/layout.txt" 2> /dev/null
import sys; sys.path.insert(0, sys.argv[2])
from xwd import *
img = load(sys.argv[1] + "/start.xwd")
w, h = img[0], img[1]
base = min(70, min(w, h) // 5)
line = row(img, base - 4)
counts = {}
for c in line:
    counts[c] = counts.get(c, 0) + 1
band = None
for colour in counts:
    for a, b in runs(img, base - 4, colour, line):
        if b - a >= base * 3 // 4 and counts[colour] < w // 4:
            band, info = colour, (a, b)
assert band, "no chosen set"
print(base, info[0])
PY
}
# The program rewrites the settings once it has started.
for _ in $(seq 120); do
  [ "$(stat -c %s "$root/Ravolin.settings")" -gt 200 ] && break
  sleep 0.05
done
sleep 0.3
# Escape hides the menu: the centre panel takes the whole width.
xdotool key --window "$window" Escape; sleep 0.3
shot start
find_layout || fail "the first frame shows no chosen set"
read -r base info_x < "$scratch/layout.txt"
[ -n "${base:-}" ] && [ -n "${info_x:-}" ] || { tail -n 20 "$scratch/out.txt"; exit 1; }
# Stakeout is the third set right of Info; its bar starts with the satellite command.
xdotool mousemove --window "$window" $((info_x + 3 * base + base / 2)) $((base / 2)) click 1; sleep 0.4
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

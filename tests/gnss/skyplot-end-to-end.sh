#!/usr/bin/env bash
# The sky plot of the running program on a screen of WxH, fed by gpsd:
# gpsfake replays a receiver's log of six GPS satellites, four of them in
# the fix, through its own gpsd on loopback. The satellite panel (Settings,
# GNSS, Sats) with Connect shows them: every satellite of gpspipe's SKY
# report is one disc (in the fix) or ring (not in it) on the plot; the PRNs
# read on the discs (sky_read.py, tesseract; all but two must read) match
# the report's, and the discs stand where their elevation and azimuth put
# them: one centre and one scale place each within a few pixels. The header
# reads whole from its start: the plot's title, and the project's coordinate
# system as projinfo names it.
set -u
program=$1
size=${2:-1400x900}
source "$(dirname "$0")/../support/xvfb_common.sh"
needs gpsfake gpspipe tesseract projinfo
support="$(dirname "$xwd_py")"
xvfb_start "$size"
root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root"
printf '\tLocationSource=2\n\tGnssAutoConnect=0\n\tShowGnssLog=0\n' > "$root/Ravolin.settings"
$python - "$scratch/sky.nmea" <<'PY'
import sys
def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return "$%s*%02X\r\n" % (body, s)
with open(sys.argv[1], "w", newline="") as f:
    for k in range(60):
        f.write(nmea("GPGGA,1235%02d,4807.038,N,01131.000,E,1,04,1.2,545.4,M,46.9,M,," % k))
        f.write(nmea("GPGSA,A,3,04,09,17,23,,,,,,,,,1.9,1.2,1.5"))
        f.write(nmea("GPGSV,2,1,06,04,60,045,46,09,30,135,41,17,15,225,39,23,45,315,45"))
        f.write(nmea("GPGSV,2,2,06,28,75,180,30,31,20,270,28"))
PY
source "$(dirname "$0")/../support/gpsd_replay.sh"
gpsd_replay "$scratch/sky.nmea"
# The satellites gpsd reports: PRN, elevation, azimuth, used; read once two
# sky reports in a row hold all six of the log and agree, however long a
# loaded machine takes to send them. A report may come before the second GSV
# sentence, and the first whole one may come before gpsd took the GSA and
# then has none in the fix.
timeout 90 gpspipe -w "127.0.0.1:$port" 2> /dev/null | $python -c '
import json, sys
last = None
for line in sys.stdin:
    try:
        m = json.loads(line)
    except ValueError:
        continue
    if m.get("class") != "SKY":
        continue
    sky = sorted((s["PRN"], s["el"], s["az"], int(s["used"])) for s in m.get("satellites") or [] if "PRN" in s)
    if len(sky) >= 6 and sky == last:
        for s in sky:
            print(*s)
        break
    last = sky
' > "$scratch/sky.txt"
[ "$(wc -l < "$scratch/sky.txt")" -ge 4 ] || { echo "FAIL: gpsd reports no satellites"; exit 1; }
crs=$(projinfo -q -o WKT2_2019 EPSG:32634 2> /dev/null | sed -n '1s/^[A-Z]*\["\([^"]*\)".*/\1/p')

app_start "$program"
app_window
app_wait_settings
until_done eval '[ -n "$(left_body)" ]'
until_done window_still
read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
# The settings from the menu: a press during the start-up load is dropped,
# and a late draw of the menu may pass for the page change; the header says.
header_reads() {
  shot header || return 1
  $python - "$scratch/header.xwd" "$support" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
sys.exit(0 if sys.argv[3] in read(sys.argv[1], (0, 0, 276, 46), 3, invert=True) else 1)
PY
}
opened=
for _ in 1 2 3 4 5; do
  press_until_page 140 455 || break
  until_done window_still
  header_reads Settings && { opened=1; break; }
done
[ -n "$opened" ] || fail "the settings did not open"
step "140,385,GNSS"
step "140,$((wh - 35)),the satellite panel"
act_and_wait "Connect" xdotool mousemove --window "$window" 35 $((wh - 35)) click 1

# The plot: under the header and the title row, above the rows of text.
# Read only from a still plot, two shots in a row that agree: a draw in
# progress or a sky still arriving is looked at again. Each disc is read
# once, and then each satellite of the report is looked for at its place.
plot_reads() {
  shot sky0 && shot sky || return 1
  $python - "$scratch/sky0.xwd" "$scratch/sky.xwd" "$support" "$scratch/sky.txt" > "$scratch/plot.txt" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[3])
from sky_read import satellites
from xwd import load
box = (0, 90, 276, 325)
def plot(path):
    w, h, bpl, px = load(path)
    return [px[y * bpl + 4 * box[0]:y * bpl + 4 * box[2]] for y in range(box[1], box[3])]
if plot(sys.argv[1]) != plot(sys.argv[2]):
    print("the plot is still changing")
    sys.exit(1)
want = {}
for line in open(sys.argv[4]):
    prn, el, az, used = line.split()
    want[prn] = (float(el), float(az), int(used))
seen = satellites(sys.argv[2], box)
print("on the plot:", seen)
# A disc is named by the one reading of its number that gpsd reports; small
# digits may not read at all, or read as two numbers, and then the disc
# stands unnamed until its place names it.
named = {}
for k, (x, y, filled, readings) in enumerate(seen):
    hits = [r for r in readings if r in want]
    if len(hits) == 1:
        named[k] = hits[0]
prns = list(named.values())
print("named:", prns)
if len(seen) != len(want) or len(set(prns)) != len(prns) or len(named) < len(want) - 2:
    sys.exit(1)
# x = cx + k (90 - el) sin(az), y = cy - k (90 - el) cos(az)
def terms(prn):
    el, az, _ = want[prn]
    r, a = 90 - el, np.radians(az)
    return [[1, 0, r * np.sin(a)], [0, 1, -r * np.cos(a)]]
rows = np.array([t for prn in prns for t in terms(prn)])
rhs = np.array([v for k in named for v in seen[k][:2]])
fit, *_ = np.linalg.lstsq(rows, rhs, rcond=None)
print("centre %.1f, %.1f, %.2f px a degree" % tuple(fit))
if fit[2] <= 0.5:
    sys.exit(1)
# By place: each satellite of the report is one disc within 3 px of where
# its elevation and azimuth put it, filled in the fix and a ring out of it,
# and a disc named at all is named by that satellite's number.
taken = set()
for prn, (el, az, used) in sorted(want.items()):
    px, py = np.array(terms(prn)) @ fit
    near = [k for k, (x, y, _, _) in enumerate(seen) if np.hypot(x - px, y - py) <= 3]
    print("%s at %.1f, %.1f, %s the fix: discs %s" % (prn, px, py, "in" if used else "out of", near))
    if len(near) != 1 or near[0] in taken or seen[near[0]][2] != bool(used) \
            or named.get(near[0], prn) != prn:
        sys.exit(1)
    taken.add(near[0])
PY
}
until_done plot_reads || fail "the plot does not show gpsd's satellites where they are: $(cat "$scratch/plot.txt")"
$python - "$scratch/sky.xwd" "$support" "$crs" <<'PY' || fail "the sky plot's header"
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
words = lambda t: re.findall(r"[A-Za-z0-9]+", t)
system = read(sys.argv[1], (0, 46, 276, 70), 3, invert=True).strip()
title = read(sys.argv[1], (0, 70, 200, 90)).strip()
print("header reads %r, title %r; projinfo names %r" % (system, title, sys.argv[3]))
want = words(sys.argv[3])[:3]
sys.exit(0 if want and words(system)[:3] == want and words(title)[:1] == ["GNSS"] else 1)
PY
app_stop
exit $status

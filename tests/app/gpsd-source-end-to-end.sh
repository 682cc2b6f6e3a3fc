#!/usr/bin/env bash
# The location service (gpsd) as the running program's position source, in
# a real X server: gpsfake replays an RTK receiver's log (GGA of quality 4,
# GSA, GSV) through its own gpsd on loopback, far from the project, whose
# saved view is at 1:20,000,000. The satellite panel's Connect starts the
# poller; the panel then shows gpsd's satellites used and in view, the RTK
# solution and gpsd's horizontal error, named as such (read from the screen
# by tesseract against what gpspipe reports); the map follows the first
# position: at Exit the project is saved with its view centre, which must be
# the fed position as cs2cs projects it. The window opens at its default
# size (1340x860), where a row is 70 pixels and the panel 280 wide.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs gpsfake gpspipe tesseract cs2cs
screen_text="$(dirname "$xwd_py")/screen_text.py"
xvfb_start

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root"
# The sample project, its view zoomed out so far that the fed position,
# 600 km west, lies on screen.
sample_project "$root/SampleProject"
sed -i 's/^\tScale=.*/\tScale=20000000/' "$root/SampleProject/SampleProject.rvp"
printf '\tLocationSource=2\n\tGnssAutoConnect=0\n\tShowGnssLog=0\n\tsmartGnssZoom=1\n' > "$root/Ravolin.settings"

# The receiver: RTK fixed at 48°07.038' N, 11°31.000' E.
$python - "$scratch/rtk.nmea" <<'PY'
import sys
def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return "$%s*%02X\r\n" % (body, s)
with open(sys.argv[1], "w", newline="") as f:
    for k in range(60):
        t = "1235%02d" % k
        f.write(nmea("GPGGA,%s,4807.038,N,01131.000,E,4,12,1.2,545.4,M,46.9,M,1.0,0001" % t))
        f.write(nmea("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.9,1.2,1.5"))
        f.write(nmea("GPGSV,3,1,10,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45"))
        f.write(nmea("GPGSV,3,2,10,24,40,083,46,25,17,308,41,29,07,344,39,31,22,228,45"))
        f.write(nmea("GPGSV,3,3,10,02,10,100,30,07,12,200,28"))
PY
source "$(dirname "$0")/../support/gpsd_replay.sh"
gpsd_replay "$scratch/rtk.nmea"

# What gpsd itself reports: the fix status, its horizontal error estimate and
# the satellites used and in view.
timeout 30 gpspipe -w -n 40 "127.0.0.1:$port" > "$scratch/gpsd.json" 2> /dev/null
read -r want_status want_eph want_used want_seen < <($python - "$scratch/gpsd.json" <<'PY'
import json, sys
tpv, sky = {}, {}
for line in open(sys.argv[1]):
    m = json.loads(line)
    if m.get("class") == "TPV" and "lat" in m:
        tpv = m
    if m.get("class") == "SKY" and "uSat" in m:
        sky = m
print(tpv.get("status", 1), "%g" % tpv.get("eph", -1), sky.get("uSat", -1), sky.get("nSat", -1))
PY
)
[ "$want_status" = 3 ] || fail "gpsd does not report the log as RTK fixed (status $want_status)"
read -r want_east want_north _ < <(echo "11.516666667 48.1173" | cs2cs -f %.2f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84)

app_start "$program"
app_window
base=70
# Settings, pressed until it opens (the start-up load drops presses), then
# GNSS and the satellite panel from its foot.
press_until_page 140 455 || fail "the settings did not open"
window_still
act_and_wait "GNSS" xdotool mousemove --window "$window" 140 385 click 1
window_still
act_and_wait "the satellite panel" xdotool mousemove --window "$window" 140 $((860 - base / 2)) click 1
window_still
# Connect, the first button of the panel's foot.
act_and_wait "Connect" xdotool mousemove --window "$window" $((base / 2)) $((860 - base / 2)) click 1

# The panel's rows: the satellite rows beside the legend, then the precision
# rows under it.
panel_reads() {
  shot panel || return 1
  $python - "$screen_text" "$scratch/panel.xwd" "$want_used" "$want_seen" "$want_eph" > "$scratch/panel.txt" <<'PY'
import os, re, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import screen_text as st
used, seen, eph = sys.argv[3:6]
text = st.read(sys.argv[2], (0, 300, 158, 416), 4) + st.read(sys.argv[2], (0, 416, 196, 438), 4)
print(text)
found = {
    "used": re.search(r"Used:\s*(\d+)", text),
    "view": re.search(r"View:\s*(\d+)", text),
    "solution": re.search(r"Solution:\s*(\w+)", text),
    "error": re.search(r"gpsd horizontal error:\s*([\d.]+)\s*m", text),
}
want = {"used": used, "view": seen, "solution": "RTK", "error": eph}
sys.exit(0 if all(found[k] and found[k].group(1) == want[k] for k in want) else 1)
PY
}
until_done panel_reads || fail "the panel does not show gpsd's satellites, RTK fix and error: $(cat "$scratch/panel.txt")"

# The map has followed once the position mark stands at the map's centre:
# strong red pixels around it (the map spans x 280..1340, y 70..790).
mark_centred() {
  shot map || return 1
  $python - "$scratch/map.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
cx, cy = (280 + 1340) // 2, (70 + 790) // 2
red = sum(1 for x in range(cx - 25, cx + 26) for y in range(cy - 25, cy + 26)
          if (lambda c: c[0] >= 200 and c[1] <= 60 and c[2] <= 60)(pixel(img, x, y)))
sys.exit(0 if red >= 40 else 1)
PY
}
until_done mark_centred || fail "the position mark is not drawn clearly at the map's centre"

# Escape goes back to the menu, whose Exit entry opens the exit panel; its
# Exit, the left half, saves the project with the view.
act_and_wait "the menu" xdotool key --window "$window" Escape
window_still
act_and_wait "the exit panel" xdotool mousemove --window "$window" 140 595 click 1
window_still
xdotool mousemove --window "$window" $((1340 / 2 - 1340 / 20)) $((860 / 2 + 860 / 40)) click 1
until_done eval '! kill -0 $app_pid 2> /dev/null' || { fail "still running after Exit"; kill "$app_pid"; }
wait "$app_pid"; rc=$?
app_pid=
[ "$rc" -eq 0 ] || { fail "exit status $rc"; tail -n 20 "$scratch/out.txt"; }
$python - "$root/SampleProject/SampleProject.rvp" "$want_east" "$want_north" <<'PY' || fail "the saved view is not centred on the fed position"
import sys
values = {}
for line in open(sys.argv[1], encoding="latin-1"):
    key, _, value = line.strip().partition("=")
    if key in ("East", "North", "Scale") and key not in values:
        values[key] = float(value)
east, north = float(sys.argv[2]), float(sys.argv[3])
print("saved", values, "fed", east, north)
ok = abs(values["East"] - east) < 1 and abs(values["North"] - north) < 1 and values["Scale"] == 5000
sys.exit(0 if ok else 1)
PY
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
exit $status

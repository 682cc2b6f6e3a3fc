#!/usr/bin/env bash
# "Nmea log" switched on while the program replays that very log, in a real
# X server: the switch is turned back off with a message pop-up and the log
# file keeps every byte, where recording into it would cut it and the replay
# would read its own echo. The replay starts at start-up (port 16); the
# switch is the last row of the GNSS panel's first page, reached by folding
# its three sections above.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

root="$RAVOLIN_DATA_ROOT"
settings="$root/Ravolin.settings"
mkdir -p "$root"
$python "$(dirname "$xwd_py")/nmea_walk.py" "$root/rvNmeaLog.txt" 02137.5300 31.70 0.01
cp "$root/rvNmeaLog.txt" "$scratch/replayed.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n' > "$settings"

xvfb_start
app_start "$program"
app_window
for _ in $(seq 120); do [ "$(grep -c . "$settings")" -gt 3 ] && break; sleep 0.05; done

steps="140,455,Settings entry;140,385,GNSS panel;255,317,Precision folded;255,387,Antenna folded"
steps="$steps;255,457,Eccentric antenna folded"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$settings" "$steps" || fail "the way to the switch"
shot off
xdotool mousemove --window "$window" 257 745 click 1
# The replay refuses the switch: it shows off again and the message
# pop-up (dark text and frame) stands at the top of the map.
$python - "$window" "$scratch" "$xwd_py" <<'PY' || fail "the switch was not refused with a message"
import os, subprocess, sys, time
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load

def switch(img):
    w, h, bpl, px = img
    return b"".join(px[y * bpl + 4 * 230:y * bpl + 4 * 280] for y in range(720, 765))

def message(img):
    w, h, bpl, px = img
    dark = bytes((64, 32, 16))
    return sum(px[y * bpl + 4 * 392:y * bpl + 4 * 945].count(dark) for y in range(72, 135))

off = load(sys.argv[2] + "/off.xwd")
now = sys.argv[2] + "/now.xwd"
for _ in range(600):
    time.sleep(0.05)
    with open(now, "wb") as f:
        subprocess.run(["xwd", "-id", sys.argv[1], "-silent"], stdout=f)
    if os.path.getsize(now) < 100:
        continue
    img = load(now)
    if message(img) > message(off) + 500 and switch(img) == switch(off):
        sys.exit(0)
sys.exit(1)
PY
cmp -s "$scratch/replayed.txt" "$root/rvNmeaLog.txt" || fail "the replayed log changed: $(wc -c < "$root/rvNmeaLog.txt") bytes"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

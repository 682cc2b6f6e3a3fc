#!/usr/bin/env bash
# A receiver on a serial port in the running program, in a real X server.
# A socat pseudo-terminal pair stands for the cable: "ComPorts.txt" names
# the program's end as COM3 and the test holds the far end. Through the
# settings menu's GNSS panel, "Setup Spectra SP60" sends the receiver
# set-up, which the far end must capture line by line; the satellite panel's
# Connect then starts the COM reader, and NMEA written into the far end in
# uneven chunks (split sentences, CR LF and LF alone, pauses) moves the
# position: the satellite panel's position rows, read by tesseract, show
# each half's last fix as cs2cs projects it into the project's UTM zone.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs socat tesseract cs2cs
screen_text="$(dirname "$xwd_py")/screen_text.py"
source "$(dirname "$0")/../support/satellite_panel.sh"
xvfb_start

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root"
socat pty,raw,echo=0,link="$scratch/com3" pty,raw,echo=0,link="$scratch/far" 2> /dev/null &
socat_pid=$!
on_exit 'kill $socat_pid 2> /dev/null'
until_done eval '[ -e "$scratch/com3" ] && [ -e "$scratch/far" ]' || true
[ -e "$scratch/far" ] || { echo "FAIL: no pseudo-terminal pair"; exit 1; }
echo "COM3=$scratch/com3" > "$root/ComPorts.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=0\n\tComportNumber=3\n' > "$root/Ravolin.settings"

# The far end: everything the program sends goes to capture.txt; a "go"
# file hands over the next half of the fixes, written in uneven chunks; a
# "sent" file tells when it is through.
# A receiver walking north through the sample project's map.
$python - "$scratch" <<'PY' &
import os, select, sys, time
scratch = sys.argv[1]
fd = os.open(scratch + "/far", os.O_RDWR | os.O_NOCTTY)
capture = open(scratch + "/capture.txt", "wb", buffering=0)

def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return "$%s*%02X" % (body, s)

def fixes(first, last):
    data = b""
    for k in range(first, last):
        minutes = 31.70 + k * 0.01
        gga = nmea("GPGGA,1200%02d,47%07.4f,N,02137.5300,E,1,10,0.8,120.0,M,40.0,M,," % (k, minutes))
        data += (gga + ("\n" if k % 2 else "\r\n")).encode()
    return data

sizes = [7, 1, 30, 64, 3, 120, 2]
halves = [fixes(0, 6), fixes(6, 12)]
deadline = time.monotonic() + 30
while halves and time.monotonic() < deadline:
    if select.select([fd], [], [], 0.05)[0]:
        capture.write(os.read(fd, 4096))
    half = 3 - len(halves)
    if os.path.exists(scratch + "/go%d" % half):
        data, n, i = halves.pop(0), 0, 0
        while i < len(data):
            os.write(fd, data[i:i + sizes[n % len(sizes)]])
            i += sizes[n % len(sizes)]
            n += 1
            time.sleep(0.01 if n % 4 else 0.1)
        open(scratch + "/sent%d" % half, "w").close()
while time.monotonic() < deadline:
    if select.select([fd], [], [], 0.2)[0]:
        capture.write(os.read(fd, 4096))
PY
feeder_pid=$!
on_exit 'kill $feeder_pid 2> /dev/null'
# The fed fixes in the project's zone, in order.
$python -c 'for k in range(12):
    print("%.12f %.12f" % (21 + 37.53 / 60, 47 + (31.70 + k * 0.01) / 60))' \
  | cs2cs -f %.3f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84 > "$scratch/fed.txt"

app_start "$program"
app_window
# The settings file was there before: its rewrite tells the start-up is through.
until_done eval '[ "$(grep -c . "$root/Ravolin.settings")" -gt 3 ]' || true

# Each tap waits for the window it changes to settle before the next.
tap() {
  window_still
  act_and_wait "$1" xdotool mousemove --window "$window" "$2" "$3" click 1
}

press_until_page 140 455 || fail "the settings did not open"
tap "GNSS" 140 385
tap "the COM port page" 140 105
# Its two port sections folded make room for the set-up button.
tap "the first port section" 255 597
tap "the second port section" 255 177
window_still
xdotool mousemove --window "$window" 140 455 click 1
for _ in $(seq 60); do
  [ "$(grep -c . "$scratch/capture.txt" 2> /dev/null)" -ge 15 ] && break
  sleep 0.05
done
$python - "$scratch/capture.txt" <<'PY' || fail "the far end did not capture the receiver set-up"
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
ok = len(lines) == 16 and lines[-1] == b""
for line in lines[:-1]:
    body, _, digits = line[1:].partition(b"*")
    s = 0
    for ch in body:
        s ^= ch
    ok = ok and line[:6] in (b"$PASHQ", b"$PASHS") and digits == b"%02X" % s
if not ok:
    print(lines)
sys.exit(0 if ok else 1)
PY

# The satellite panel from the panel's foot, then its Connect.
tap "the satellite panel" 140 825
window_still
xdotool mousemove --window "$window" 45 825 click 1
# Each half's last fix, once written, stays on the panel: every split
# sentence before it was put together in order.
for half in 1 2; do
  touch "$scratch/go$half"
  until_done test -e "$scratch/sent$half" || fail "fixes of half $half were not written"
  want=$((half * 6 - 1))
  until_done eval '[ "$(shown_fix)" = $want ]' \
    || fail "after half $half the panel does not show fix $want: $(cat "$scratch/panel.txt")"
done
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# A receiver on a serial port in the running program, in a real X server.
# A socat pseudo-terminal pair stands for the cable: "ComPorts.txt" names
# the program's end as COM3 and the test holds the far end. Through the
# settings menu's GNSS panel, "Setup Spectra SP60" sends the receiver
# set-up, which the far end must capture line by line; the satellite panel's
# Connect then starts the COM reader, and NMEA written into the far end in
# uneven chunks (split sentences, CR LF and LF alone, pauses) moves the
# position on the map: two screenshots of the map differ.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v socat > /dev/null || { echo "FAIL: socat is missing"; exit 1; }
xvfb_start

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root"
socat pty,raw,echo=0,link="$scratch/com3" pty,raw,echo=0,link="$scratch/far" 2> /dev/null &
socat_pid=$!
on_exit 'kill $socat_pid 2> /dev/null'
for _ in $(seq 100); do [ -e "$scratch/com3" ] && [ -e "$scratch/far" ] && break; sleep 0.02; done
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

app_start "$program"
app_window
# The settings file was there before: its rewrite tells the start-up is through.
for _ in $(seq 120); do [ "$(grep -c . "$root/Ravolin.settings")" -gt 3 ] && break; sleep 0.05; done

# Clicks a quarter second apart: the program handles them in order, and
# what they reached is checked by its outcome. The first waits for a still
# window (the start-up's last drawing).
still() {
  $python - "$window" <<'PY'
import hashlib, subprocess, sys, time
window = sys.argv[1]

def digest():
    data = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True).stdout
    return hashlib.md5(data).hexdigest() if len(data) > 100 else None

last = digest()
for _ in range(20):
    time.sleep(0.1)
    now = digest()
    if now == last:
        break
    last = now
PY
}
steps() {
  local point chain=()
  for point in "$@"; do
    chain+=(mousemove --window "$window" "${point%,*}" "${point#*,}" click 1 sleep 0.25)
  done
  xdotool "${chain[@]}"
}

still
# Settings, GNSS, the COM port page; its two port sections folded make
# room for the set-up button.
steps 140,455 140,385 140,105 255,597 255,177 140,455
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
steps 140,825 45,825
touch "$scratch/go1"
for _ in $(seq 100); do [ -e "$scratch/sent1" ] && break; sleep 0.05; done
[ -e "$scratch/sent1" ] || fail "the first fixes were not written"
sleep 0.3
# The map after the first half, then the second half.
$python - "$window" "$scratch" <<'PY' || fail "the map did not change while the receiver moved"
import hashlib, struct, subprocess, sys, time
window, scratch = sys.argv[1], sys.argv[2]

def map_digest():
    data = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True).stdout
    h = struct.unpack(">25I", data[:100])
    px, bpl = data[h[0] + h[19] * 12:], h[12]
    # The map: right of the left panel, between the two bars.
    return hashlib.md5(b"".join(px[y * bpl + 4 * 290:(y + 1) * bpl] for y in range(80, 780))).digest()

first = map_digest()
open(scratch + "/go2", "w").close()
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    time.sleep(0.1)
    if map_digest() != first:
        sys.exit(0)
sys.exit(1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

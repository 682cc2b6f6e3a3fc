#!/usr/bin/env bash
# NTRIP set up from the interface alone, in a real X server: rtklib's
# str2str is the caster on loopback and a receiver sits on a socat pty. The
# settings file names the caster's host and port but no mount point. Through
# Settings, GNSS, the NTRIP page and its "Mount point" row, the window lists
# the caster's own source table; its one mount point is chosen, "Select"
# stores it, and the satellite panel's "Start NTRIP" then relays the
# caster's block to the pty.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v str2str > /dev/null || { echo "FAIL: str2str is missing"; exit 1; }
command -v socat > /dev/null || { echo "FAIL: socat is missing"; exit 1; }
# The client asks for a network first: without a default route it would
# rightly refuse to start.
if ! awk 'NR > 1 && $2 == "00000000" { found = 1 } END { exit !found }' /proc/net/route; then
  echo "SKIP: no default route"
  exit 77
fi
$python - "$scratch/block.bin" > "$scratch/port.txt" <<'PY' &
import random, socket, sys
random.seed(46)
open(sys.argv[1], "wb").write(bytes(random.randrange(256) for _ in range(1000)))
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
PY
maker_pid=$!
xvfb_start
wait $maker_pid
port=$(cat "$scratch/port.txt")

root="$RAVOLIN_DATA_ROOT"
settings="$root/Ravolin.settings"
mkdir -p "$root"
echo "COM7=$scratch/ptyA" > "$root/ComPorts.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=7\n\tComportNumberW=7\n\tdomain=127.0.0.1\n\tport=%s\n\tuserName=user\n\tpassword=pw\n' \
  "$port" > "$settings"
socat pty,raw,echo=0,link="$scratch/ptyA" pty,raw,echo=0,link="$scratch/ptyB" 2> /dev/null &
socat_pid=$!
on_exit 'kill $socat_pid 2> /dev/null'
for _ in $(seq 100); do [ -e "$scratch/ptyB" ] && break; sleep 0.02; done

# The caster: its table names one mount point; its stream is the block
# every 100 ms, for as long as the test runs.
mkfifo "$scratch/stream"
$python - "$scratch/block.bin" > "$scratch/stream" <<'PY' &
import sys, time
block = open(sys.argv[1], "rb").read()
while True:
    sys.stdout.buffer.write(block)
    sys.stdout.flush()
    time.sleep(0.1)
PY
feeder_pid=$!
str2str -out "ntripc://user:pw@:$port/RVL1:Loopback;RTCM 3.2;;2;GPS;TEST;HUN;47.5;19.05;1;0;str2str;none;B;N;9600;" \
  < "$scratch/stream" > /dev/null 2>&1 &
caster_pid=$!
on_exit 'kill $feeder_pid $caster_pid 2> /dev/null'

# The receiver: a fix every 200 ms; what it reads is kept.
$python - "$scratch/ptyB" "$scratch/received.bin" <<'PY' &
import os, select, sys, time
def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return ("$%s*%02X\r\n" % (body, s)).encode()
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
out = open(sys.argv[2], "wb")
next_fix = 0
try:
    for k in range(20000):
        now = time.time()
        if now >= next_fix:
            next_fix = now + 0.2
            os.write(fd, nmea("GPGGA,1200%02d,4737.5000,N,01903.0000,E,1,08,0.8,120.0,M,40.0,M,," % (k % 60)))
        if select.select([fd], [], [], 0.05)[0]:
            out.write(os.read(fd, 4096))
            out.flush()
except OSError:
    pass
PY
receiver_pid=$!
on_exit 'kill $receiver_pid 2> /dev/null'

app_start "$program"
app_window
# The settings file was there before: its rewrite tells the start-up is through.
for _ in $(seq 120); do [ "$(grep -c . "$settings")" -gt 9 ] && break; sleep 0.05; done

# Settings, GNSS, the NTRIP page, its "Mount point" row; the window's
# country group, its one entry, "Select"; back on the GNSS panel its
# "Sats" foot opens the satellite panel, whose middle foot button is
# "Start NTRIP".
steps="140,455,Settings entry;140,385,GNSS panel;232,105,NTRIP page;140,455,mount-point window"
steps="$steps;140,95,country group;140,165,mount point;140,825,Select;140,825,satellite panel;140,825,Start NTRIP"
# One click, then a wait until the left panel (280 pixels wide) changed
# and settled.
$python - "$window" "$settings" "$steps" <<'PY' || fail "the NTRIP set-up steps"
import hashlib, os, struct, subprocess, sys, time
window, settings = sys.argv[1], sys.argv[2]

def digest():
    data = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True).stdout
    if len(data) < 100:
        return None
    h = struct.unpack(">25I", data[:100])
    pixels = data[h[0] + h[19] * 12:]
    line = h[12]
    return hashlib.md5(b"".join(pixels[y * line:y * line + 280 * 4] for y in range(h[5]))).hexdigest()

steps = [(int(x), int(y), what) for x, y, what in (s.split(",", 2) for s in sys.argv[3].split(";"))]
last = digest()
ok = True
for x, y, what in steps:
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"])
    now = last
    deadline = time.monotonic() + 4
    while now == last and time.monotonic() < deadline:
        time.sleep(0.03)
        now = digest()
    if now == last:
        print("FAIL: %s: the left panel did not change" % what)
        ok = False
    for _ in range(20):
        time.sleep(0.05)
        again = digest()
        if again == now:
            break
        now = again
    last = now
sys.exit(0 if ok else 1)
PY

# The whole block reached the receiver unchanged.
$python - "$scratch/block.bin" "$scratch/received.bin" <<'PY' || fail "no correction block reached the receiver"
import os, sys, time
block = open(sys.argv[1], "rb").read()
for _ in range(80):
    time.sleep(0.1)
    if os.path.exists(sys.argv[2]) and block in open(sys.argv[2], "rb").read():
        sys.exit(0)
print("%d bytes reached the receiver" % os.path.getsize(sys.argv[2]) if os.path.exists(sys.argv[2]) else "nothing reached the receiver")
sys.exit(1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# NTRIP corrections through the running program in a real X server: rtklib's
# str2str is the caster on loopback, a receiver on a socat pty sends its
# fixes to the program's COM reader, and the corrections go back through the
# reader's port (correction port = receiver port). The satellite panel is
# opened from the tool bar and its "Start NTRIP" button clicked; the
# receiver must then read the caster's correction block byte for byte.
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
# A free loopback port for the caster, and its correction block of 1,000
# bytes, made while the X server starts.
$python - "$scratch/block.bin" > "$scratch/port.txt" <<'PY' &
import random, socket, sys
random.seed(45)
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
mkdir -p "$root"
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 700\n' > "$root/config.ini"
echo "COM7=$scratch/ptyA" > "$root/ComPorts.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=7\n\tComportNumberW=7\n\tdomain=127.0.0.1\n\tport=%s\n\tuserName=user\n\tpassword=pw\n\tmountPoint=MNT\n\tShowGnssLog=1\n' \
  "$port" > "$root/Ravolin.settings"

socat pty,raw,echo=0,link="$scratch/ptyA" pty,raw,echo=0,link="$scratch/ptyB" 2> /dev/null &
socat_pid=$!
on_exit 'kill $socat_pid 2> /dev/null'
for _ in $(seq 100); do [ -e "$scratch/ptyB" ] && break; sleep 0.02; done
# The program starts while the caster and the receiver get ready.
app_start "$program"

# The caster: its stream is the block every 100 ms.
mkfifo "$scratch/stream"
$python - "$scratch/block.bin" > "$scratch/stream" <<'PY' &
import sys, time
block = open(sys.argv[1], "rb").read()
for _ in range(150):
    sys.stdout.buffer.write(block)
    sys.stdout.flush()
    time.sleep(0.1)
PY
feeder_pid=$!
str2str -out "ntripc://user:pw@:$port/MNT:Loopback;RTCM 3.2;;2;GPS;TEST;HUN;47.5;19.05;1;0;str2str;none;B;N;9600;" \
  < "$scratch/stream" > /dev/null 2>&1 &
caster_pid=$!
on_exit 'kill $feeder_pid $caster_pid 2> /dev/null'

# The receiver: a fix and its satellites every 200 ms; what it reads is kept.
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
    for k in range(10000):
        now = time.time()
        if now >= next_fix:
            next_fix = now + 0.2
            os.write(fd, nmea("GPGSV,1,1,02,05,70,040,45,12,40,120,40")
                     + nmea("GPGGA,1200%02d,4737.5000,N,01903.0000,E,1,08,0.8,120.0,M,40.0,M,," % (k % 60)))
        if select.select([fd], [], [], 0.05)[0]:
            out.write(os.read(fd, 4096))
            out.flush()
except OSError:
    pass  # the pty went away at the end
PY
receiver_pid=$!
on_exit 'kill $receiver_pid 2> /dev/null'

app_window
# Clicks count once the start-up load is over: the first fix of the
# receiver then saves the project with the day's position log.
project="$root/SampleProject/SampleProject.rvp"
wait_for_text "$project" "PositionLog_" || fail "the program did not take the receiver's fixes"
# Escape hides the menu: the centre panel takes the whole width.
xdotool key --window "$window" Escape; sleep 0.1
# The window of 1000 x 700 has a base unit of 70 pixels; the set bar holds
# the menu, the layer selector and then View, Info, Survey, Draw, Stakeout.
base=70
# The Stakeout set's first item opens the satellite panel, four units wide;
# its NTRIP button is the middle one of the three along its foot.
xdotool mousemove --window "$window" $((6 * base + base / 2)) $((base / 2)) click 1; sleep 0.1
xdotool mousemove --window "$window" $((base / 2)) $((700 - base / 2)) click 1; sleep 0.4
shot idle
xdotool mousemove --window "$window" $((2 * base)) $((700 - base / 2)) click 1

# The whole block reached the receiver unchanged.
$python - "$scratch/block.bin" "$scratch/received.bin" <<'PY' || fail "no correction block reached the receiver"
import os, sys, time
block = open(sys.argv[1], "rb").read()
for _ in range(40):
    time.sleep(0.1)
    if os.path.exists(sys.argv[2]) and block in open(sys.argv[2], "rb").read():
        sys.exit(0)
print("%d bytes reached the receiver" % os.path.getsize(sys.argv[2]) if os.path.exists(sys.argv[2]) else "nothing reached the receiver")
sys.exit(1)
PY
# The receiver is unplugged during the relay: the client stops with it and
# the NTRIP button shows "Start NTRIP" again, as it did before the start.
kill $socat_pid
$python - "$window" "$scratch/idle.xwd" "$xwd_py" <<'PY' || fail "the NTRIP button did not follow the end of the client"
import os, subprocess, sys, time
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load

def button(img):
    w, h, bpl, px = img
    # The middle third of the satellite panel's foot (4 units of 70 pixels).
    return b"".join(px[y * bpl + 4 * 100:y * bpl + 4 * 180] for y in range(h - 60, h - 10))

idle = button(load(sys.argv[2]))
for _ in range(80):
    time.sleep(0.1)
    data = subprocess.run(["xwd", "-id", sys.argv[1], "-silent", "-out", "/dev/stdout"], capture_output=True).stdout
    if len(data) > 100:
        open(sys.argv[2] + ".now", "wb").write(data)
        if button(load(sys.argv[2] + ".now")) == idle:
            sys.exit(0)
sys.exit(1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

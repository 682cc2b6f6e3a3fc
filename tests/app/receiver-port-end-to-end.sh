#!/usr/bin/env bash
# A receiver on a pseudo-terminal in the running program, in a real X
# server. "ComPorts.txt" names it as COM7: the GNSS panel's COM port page
# shows COM7 with that path (a long press on the row copies what it shows;
# read with xclip). The receiver then stops reading its port while rtklib's
# str2str, the caster on loopback, streams corrections fast: once its
# buffers are full, "Stop NTRIP" and the satellite panel's Disconnect must
# end the NTRIP thread, which lets go of the port (an outside flock on it
# then succeeds); started again on the full port, Exit ends the stalled
# client and the program cleanly. The window opens at its
# default size (1340x860), where a row is 70 pixels and the panel 280 wide.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/ntrip_common.sh"
needs xclip tesseract
ntrip_prepare 46

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root"
# The receiver: a pty whose master this script's python holds. It writes a
# fix every 200 ms and never reads; "full" tells that what the program wrote
# fills the master's input.
$python - "$scratch" <<'PY' &
import fcntl, os, pty, struct, sys, termios, time, tty
scratch = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(slave)
os.symlink(os.ttyname(slave), scratch + "/rover")
os.close(slave)
def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return ("$%s*%02X\r\n" % (body, s)).encode()
full = False
for k in range(3000):
    os.write(master, nmea("GPGSV,1,1,02,05,70,040,45,12,40,120,40")
             + nmea("GPGGA,1200%02d,4737.5000,N,01903.0000,E,1,08,0.8,120.0,M,40.0,M,," % (k % 60)))
    waiting = struct.unpack("i", fcntl.ioctl(master, termios.FIONREAD, b"\0" * 4))[0]
    if waiting >= 4000 and not full:
        full = True
        open(scratch + "/full", "w").close()
    time.sleep(0.2)
PY
receiver_pid=$!
on_exit 'kill $receiver_pid 2> /dev/null'
until_done test -L "$scratch/rover" || fail "no receiver pty"
echo "COM7=$scratch/rover" > "$root/ComPorts.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=7\n\tComportNumberW=7\n\tdomain=127.0.0.1\n\tport=%s\n\tuserName=user\n\tpassword=pw\n\tmountPoint=MNT\n\tShowGnssLog=1\n' \
  "$port" > "$root/Ravolin.settings"

# The caster: a 1,000-byte block every 10 ms, each counted in "blocks".
mkfifo "$scratch/stream"
$python - "$scratch/block.bin" "$scratch/blocks" > "$scratch/stream" <<'PY' &
import os, sys, time
block = open(sys.argv[1], "rb").read()
for k in range(1, 100000):
    sys.stdout.buffer.write(block)
    sys.stdout.flush()
    with open(sys.argv[2] + ".new", "w") as count:
        count.write("%d\n" % k)
    os.replace(sys.argv[2] + ".new", sys.argv[2])
    time.sleep(0.01)
PY
feeder_pid=$!
str2str -out "ntripc://user:pw@:$port/MNT:Loopback;RTCM 3.2;;2;GPS;TEST;HUN;47.5;19.05;1;0;str2str;none;B;N;9600;" \
  < "$scratch/stream" > /dev/null 2>&1 &
caster_pid=$!
on_exit 'kill $feeder_pid $caster_pid 2> /dev/null'

app_start "$program"
app_window
# Clicks count once the start-up load is over: the first fix of the
# receiver then saves the project with the day's position log.
wait_for_text "$root/SampleProject/SampleProject.rvp" "PositionLog_" || fail "the program did not take the receiver's fixes"
window_still

# Settings, GNSS, the COM port page; its first row is the NMEA port.
click "Settings" 140 455
click "GNSS" 140 385
click "the COM port page" 140 105
shot com
# The row shows COM7 and the start of the path; its list is wider. A long
# press copies the whole name the row shows.
click "the port list" 140 260
click "the list closed" 450 68
want="COM7  $scratch/rover"
copied() { [ "$(timeout 5 xclip -o -selection clipboard 2> /dev/null)" = "$want" ]; }
xdotool mousemove --window "$window" 140 260 mousedown 1
until_done copied || fail "the NMEA port's row does not show \"$want\": \"$(timeout 5 xclip -o -selection clipboard 2> /dev/null)\""
# The release taps the row too, which opens the list again.
xdotool mouseup 1
window_still
click "the list closed" 450 68

# The satellite panel from the GNSS panel's foot; Start NTRIP is the middle
# one of the three buttons along its own foot.
click "the satellite panel" 140 825
shot idle
click "Start NTRIP" 140 825

# The receiver's end is full; then the caster sends far more than the
# buffers behind it hold, so the client's writes to the port cannot go on.
until_done test -e "$scratch/full" || fail "the receiver's end never filled"
fed=$(cat "$scratch/blocks")
more() { [ "$(cat "$scratch/blocks")" -ge $((fed + 150)) ]; }
until_done more || fail "the caster stopped sending"
click "Stop NTRIP" 140 825
# The NTRIP button reads "Start NTRIP" again.
button() {
  $python - "$1" "$xwd_py" <<'PY'
import hashlib, os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load
w, h, bpl, px = load(sys.argv[1])
print(hashlib.md5(b"".join(px[y * bpl + 4 * 100:y * bpl + 4 * 180] for y in range(h - 60, h - 10))).hexdigest())
PY
}
idle=$(button "$scratch/idle.xwd")
stopped() { shot now && [ "$(button "$scratch/now.xwd")" = "$idle" ]; }
until_done stopped || fail "the NTRIP button does not show the client stopped"
click "Disconnect" 45 825
# The reader and the NTRIP thread let go of the port once both have ended:
# then nobody holds its lock.
released() {
  $python - "$scratch/rover" <<'PY'
import fcntl, os, sys
try:
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    sys.exit(1)
os.close(fd)
PY
}
until_done released || fail "the port is still held: the NTRIP thread did not end"

# Connected again and NTRIP started on the port that is still full: Exit
# must end the stalled client with the program.
xdotool mousemove --window "$window" 45 825 click 1
until_done eval '! released' || fail "Connect did not open the port again"
# A tap before the foot shows the reader connected may find another button
# there: wait for the foot's own words (tesseract), before and after.
foot() { wait_for_screen "$1" 0 790 280 860; }
foot '*DisconnectStartNTRIP*' || fail "the foot does not show the reader connected: $screen_read"
xdotool mousemove --window "$window" 140 825 click 1
foot '*StopNTRIP*' || fail "NTRIP did not start again: $screen_read"

# Escape opens the exit panel, whose Exit is its left half.
act_and_wait "the exit panel" xdotool key --window "$window" Escape
window_still
xdotool mousemove --window "$window" $((1340 / 2 - 1340 / 20)) $((860 / 2 + 860 / 40)) click 1
until_done eval '! kill -0 $app_pid 2> /dev/null' || { fail "still running after Exit"; kill "$app_pid"; }
wait "$app_pid"; rc=$?
app_pid=
[ "$rc" -eq 0 ] || { fail "exit status $rc"; tail -n 20 "$scratch/out.txt"; }
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
exit $status

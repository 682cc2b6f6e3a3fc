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
source "$(dirname "$0")/../support/ntrip_common.sh"
ntrip_prepare 45

root="$RAVOLIN_DATA_ROOT"
window_place 1000 700
echo "COM7=$scratch/ptyA" > "$root/ComPorts.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=7\n\tComportNumberW=7\n\tdomain=127.0.0.1\n\tport=%s\n\tuserName=user\n\tpassword=pw\n\tmountPoint=MNT\n\tShowGnssLog=1\n' \
  "$port" > "$root/Ravolin.settings"

ntrip_pty
# The program starts while the caster and the receiver get ready.
app_start "$program"

# The caster, then the receiver, whose fixes come every 200 ms.
ntrip_caster MNT
ntrip_receiver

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
ntrip_block_reached || fail "no correction block reached the receiver"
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
for _ in range(300):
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

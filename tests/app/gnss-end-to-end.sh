#!/usr/bin/env bash
# The program in a real X server with a receiver replayed from the data
# root's "rvNmeaLog.txt": "Connect after start up" connects it, each
# replayed fix moves the GNSS position on the map (two screenshots differ
# there) and, with the position log on, the day's log layer joins the project.
set -u
program=$1
status=0
fail() { echo "FAIL: $*"; status=1; }
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
for tool in Xvfb xdotool xwd $python; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
scratch=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null && wait "$app_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

root="$scratch/root"
mkdir -p "$root"
# A receiver walking north, one fix every 200 ms of the replay.
$python - "$root/rvNmeaLog.txt" <<'PY'
import sys
def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return "$%s*%02X\r\n" % (body, s)
with open(sys.argv[1], "w", newline="") as f:
    for k in range(60):
        minutes = 37.5 + k * 0.02
        f.write(nmea("GPGGA,1200%02d,47%07.4f,N,01903.0000,E,1,10,0.8,120.0,M,40.0,M,," % (k % 60, minutes)))
PY
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n\tsmartGnssZoom=1\n' \
  > "$root/Ravolin.settings"

exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$scratch/display")"
export RAVOLIN_DATA_ROOT="$root"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$program" > "$scratch/out.txt" 2>&1 &
app_pid=$!
window=
for _ in $(seq 60); do
  window=$(xdotool search --name '^Ravolin$' 2> /dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: no window"; exit 1; }

# The start-up load, then the first logged fix saves the project with the log layer.
project="$root/SampleProject/SampleProject.rvp"
for _ in $(seq 100); do
  grep -q "PositionLog_" "$project" 2> /dev/null && break
  sleep 0.05
done
grep -q "PositionLog_" "$project" 2> /dev/null || fail "no position reached the position log"

xwd -id "$window" -silent > "$scratch/a.xwd" 2> /dev/null || fail "no screenshot"
sleep 0.4
xwd -id "$window" -silent > "$scratch/b.xwd" 2> /dev/null || fail "no second screenshot"
$python - "$scratch/a.xwd" "$scratch/b.xwd" <<'PY' || fail "the map did not change while the receiver moved"
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    return data[header[0] + header[19] * 12:]
a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
# Rows of the two shots that differ: the position mark, or the re-centred map.
row = 4096
changed = sum(1 for i in range(0, min(len(a), len(b)), row) if a[i:i + row] != b[i:i + row])
sys.exit(0 if changed > 2 else 1)
PY
kill -0 "$app_pid" 2> /dev/null || { fail "the program ended"; tail -n 20 "$scratch/out.txt"; }
exit $status

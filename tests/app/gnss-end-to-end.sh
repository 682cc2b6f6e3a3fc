#!/usr/bin/env bash
# The program in a real X server with a receiver replayed from the data
# root's "rvNmeaLog.txt": "Connect after start up" connects it, each
# replayed fix moves the GNSS position on the map (two screenshots differ
# there) and, with the position log on, the day's log layer joins the project.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

root="$scratch/root"
mkdir -p "$root"
# A receiver walking north, one fix every 200 ms of the replay.
$python "$(dirname "$xwd_py")/nmea_walk.py" "$root/rvNmeaLog.txt" 01903.0000 37.5 0.02
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n\tsmartGnssZoom=1\n' \
  > "$root/Ravolin.settings"

xvfb_start 1024x700

app_start "$program"
app_window

# The start-up load, then the first logged fix saves the project with the log layer.
project="$root/SampleProject/SampleProject.rvp"
wait_for_text "$project" "PositionLog_" || fail "no position reached the position log"

xwd -id "$window" -silent > "$scratch/a.xwd" 2> /dev/null || fail "no screenshot"
sleep 0.4
xwd -id "$window" -silent > "$scratch/b.xwd" 2> /dev/null || fail "no second screenshot"
$python - "$scratch/a.xwd" "$scratch/b.xwd" "$xwd_py" <<'PY' || fail "the map did not change while the receiver moved"
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load
a, b = load(sys.argv[1])[3], load(sys.argv[2])[3]
# Rows of the two shots that differ: the position mark, or the re-centred map.
row = 4096
changed = sum(1 for i in range(0, min(len(a), len(b)), row) if a[i:i + row] != b[i:i + row])
sys.exit(0 if changed > 2 else 1)
PY
kill -0 "$app_pid" 2> /dev/null || { fail "the program ended"; tail -n 20 "$scratch/out.txt"; }
exit $status

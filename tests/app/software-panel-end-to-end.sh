#!/usr/bin/env bash
# The information panels from the running program's menu, in a real X
# server: "Software" opens the software panel in the left side panel, its
# "EULA" row the licence pop-up over the map; with the developer menu the
# help panel opens from its entry and closes again. Each step must change what
# the window shows where that panel goes (screenshots compared by region).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

xvfb_start
export RAVOLIN_DEVELOPER_MENU=1

app_start "$program"
app_window
app_wait_settings
sleep 0.2

# Whether region x0 y0 x1 y1 (fractions of the window) differs between two shots.
changed() {
  $python - "$scratch/$1.xwd" "$scratch/$2.xwd" "$3" "$4" "$5" "$6" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[7]))
from xwd import load
w, h, line, a = load(sys.argv[1])
_, _, _, b = load(sys.argv[2])
x0, y0, x1, y1 = (float(v) for v in sys.argv[3:7])
differ = 0
for y in range(int(y0 * h), int(y1 * h), 3):
    for x in range(int(x0 * w), int(x1 * w), 3):
        i = y * line + x * 4
        differ += a[i:i + 4] != b[i:i + 4]
sys.exit(0 if differ > 50 else 1)
PY
}
# Menu entries are one base unit (70 pixels at the default scale) high,
# under the one-unit header: Software is the eighth, Exit the ninth, then
# Help and Test.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# Shot $2 once region $3..$6 differs from shot $1 (polling up to 2 s).
await_change() {
  for _ in $(seq 20); do
    sleep 0.1
    shot "$2"
    changed "$1" "$2" "$3" "$4" "$5" "$6" && return 0
  done
  return 1
}

stamp() { [ -n "${E2E_TRACE:-}" ] && echo "$(date +%s.%N | cut -c1-14) $*"; return 0; }
stamp started
# Help first: its panel covers the menu until its close button is pressed.
shot menu
click 140 665
await_change menu help 0 0 0.2 0.6 || fail "Help did not open its panel"
click 140 35
await_change help closed 0 0 0.2 0.6 || fail "the help panel did not close"
stamp help
click 140 525
await_change closed software 0 0 0.2 0.6 || fail "Software did not open a panel in the left side panel"
# The software panel's fifth row is "EULA": a pop-up over the map.
click 140 315
await_change software eula 0.3 0.2 0.7 0.8 || fail "EULA did not open its pop-up"
stamp done
exit $status

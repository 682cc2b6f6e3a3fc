#!/usr/bin/env bash
# The information panels from the running program's menu, in a real X
# server: "Software" opens the software panel in the left side panel, its
# "EULA" row the licence pop-up over the map; with the developer menu the
# help panel opens from its entry and closes again. Each step must change what
# the window shows where that panel goes (screenshots compared by region).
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

exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$scratch/display")"
export RAVOLIN_DATA_ROOT="$scratch/root"
export RAVOLIN_DEVELOPER_MENU=1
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
for _ in $(seq 120); do [ -f "$RAVOLIN_DATA_ROOT/Ravolin.settings" ] && break; sleep 0.05; done
sleep 0.2

shot() { xwd -id "$window" -silent > "$scratch/$1.xwd" 2> /dev/null || fail "no screenshot $1"; }
# Whether region x0 y0 x1 y1 (fractions of the window) differs between two shots.
changed() {
  $python - "$scratch/$1.xwd" "$scratch/$2.xwd" "$3" "$4" "$5" "$6" <<'PY'
import struct, sys
def load(path):
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    width, height, line = h[4], h[5], h[12]
    return width, height, line, data[h[0] + h[19] * 12:]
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

#!/usr/bin/env bash
# The program in a real X server with a temporary data root.
#   exit:    seeded from the shipped Userdir, the splash and the built window
#            (screenshot), Escape hides the menu and then opens the exit
#            panel, Exit ends with status 0 and writes "config.ini", which
#            python3's configparser reads.
#   restart: a data root of an earlier run, with an edited file and a
#            placement written by configparser: the file stays, the
#            placement is used.
set -u
program=$1
mode=${2:-exit}
status=0
fail() { echo "FAIL: $*"; status=1; }
stamp() { [ -n "${E2E_TRACE:-}" ] && echo "$(date +%s.%N | cut -c1-14) $*"; return 0; }
# The system's python: a version manager's shim costs seconds per call.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
for tool in Xvfb xdotool xwd $python; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
scratch=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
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
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
# The leak check at exit takes seconds of a 10 s budget, and SDL's system
# libraries leave their own; the unit tests check our leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

wait_window() {
  for _ in $(seq 60); do
    id=$(xdotool search --name '^Ravolin$' 2> /dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

start() {
  "$program" > "$scratch/out.txt" 2>&1 &
  app_pid=$!
  window=$(wait_window) || { fail "no window"; return 1; }
  # Seeding and the placement come before the window shows.
  [ "${1:-}" = window ] && return 0
  # After the splash the first frame builds the interface and saves the
  # settings; the start-up worker then opens the project.
  for _ in $(seq 120); do [ -f "$RAVOLIN_DATA_ROOT/Ravolin.settings" ] && break; sleep 0.05; done
  sleep 0.3
}

finish() {
  local rc
  for _ in $(seq 60); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.05; done
  if kill -0 "$app_pid" 2> /dev/null; then fail "still running after Exit"; kill "$app_pid"; fi
  wait "$app_pid"; rc=$?
  app_pid=
  [ "$rc" -eq 0 ] || { fail "exit status $rc"; tail -n 20 "$scratch/out.txt"; }
}

if [ "$mode" = exit ]; then
stamp start; start || exit 1; stamp started
[ -f "$scratch/root/SampleProject/SampleProject.rvp" ] || fail "sample project not seeded"
xwd -id "$window" -silent > "$scratch/shot.xwd" 2> /dev/null || fail "no screenshot"
$python - "$scratch/shot.xwd" <<'PY' || fail "the window does not show the map and the menu"
import struct, sys
data = open(sys.argv[1], "rb").read()
# The header's size and the colour-map entries (12 bytes each) precede the pixels.
header = struct.unpack(">25I", data[:100])
pixels = data[header[0] + header[19] * 12:]
colours = {pixels[i:i + 4] for i in range(0, len(pixels) - 4, 4 * 7)}
sys.exit(0 if len(colours) > 20 else 1)
PY
# Escape hides the menu, the second opens the exit panel; Return is not Exit,
# so the exit panel's Exit button is clicked where it is drawn.
xdotool key --window "$window" Escape; sleep 0.2
xdotool key --window "$window" Escape; sleep 0.3
# The exit panel is centred: its Exit button is the left half.
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
xdotool mousemove --window "$window" $((w / 2 - w / 20)) $((h / 2 + h / 40)) click 1
stamp clicked; finish; stamp finished
[ -f "$scratch/root/config.ini" ] || fail "config.ini not written"
$python - "$scratch/root/config.ini" <<'PY' || fail "configparser cannot read config.ini"
import configparser, sys
c = configparser.ConfigParser()
c.read(sys.argv[1])
p = c["WinPlace"]
for key in ("flag", "top", "left", "bottom", "right"):
    int(p[key])
PY
exit $status
fi

# An earlier run left an edited file and a placement written by configparser.
mkdir -p "$scratch/root/SampleProject"
echo "edited by the user" > "$scratch/root/SampleProject/Trees.dbf"
$python - "$scratch/root/config.ini" <<'PY'
import configparser, sys
c = configparser.ConfigParser()
c["WinPlace"] = {"flag": "0", "left": "40", "top": "30", "right": "1040", "bottom": "730"}
with open(sys.argv[1], "w") as f:
    c.write(f)
PY
stamp start; start window || exit 1; stamp started
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
[ "$w" = 1000 ] && [ "$h" = 700 ] || fail "placement not honoured: ${w}x${h}"
[ "$(cat "$scratch/root/SampleProject/Trees.dbf")" = "edited by the user" ] || fail "the start changed an edited file"
[ -f "$scratch/root/SampleProject/Paths.shp" ] || fail "a missing file was not seeded"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
kill "$app_pid" 2> /dev/null; wait "$app_pid" 2> /dev/null; app_pid=
exit $status

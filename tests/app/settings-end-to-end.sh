#!/usr/bin/env bash
# The settings in the running program, in a real X server: the menu's
# "Settings" entry opens the settings menu; "Map" opens its sub-panel, whose
# close writes the settings file; "GNSS" opens the three-page panel, "NTRIP"
# shows its page, the board-type chooser takes "TRIMBLE", and closing the
# panel writes it to the settings file. Every step must change the left panel.
# The window opens at its default size (1340x860), where a row is 70 pixels.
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
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"

"$program" > "$scratch/out.txt" 2>&1 &
app_pid=$!
window=
for _ in $(seq 60); do
  window=$(xdotool search --name '^Ravolin$' 2> /dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: no window"; exit 1; }
for _ in $(seq 120); do [ -f "$settings" ] && break; sleep 0.05; done
sleep 0.3

# A digest of the left panel (the 280 pixels at the window's left edge).
left_digest() {
  xwd -id "$window" -silent > "$scratch/shot.xwd" 2> /dev/null || { echo none; return; }
  $python - "$scratch/shot.xwd" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
pixels = data[h[0] + h[19] * 12:]
line = h[12]  # bytes per line
rows = [pixels[y * line:y * line + 280 * 4] for y in range(h[5])]
print(hashlib.md5(b"".join(rows)).hexdigest())
PY
}
last=$(left_digest)
# Clicks at x, y and waits until the left panel changed.
step() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  local now=$last
  for _ in $(seq 40); do
    sleep 0.05
    now=$(left_digest)
    [ "$now" != "$last" ] && break
  done
  [ "$now" != "$last" ] || fail "$3: the left panel did not change"
  # A pressed look comes first: wait until two looks agree.
  local settled
  for _ in $(seq 20); do
    sleep 0.1
    settled=$(left_digest)
    [ "$settled" = "$now" ] && break
    now=$settled
  done
  last=$now
}
# Closes the panel by its header and waits for the settings file.
close_and_wait() {
  rm -f "$settings"
  step 60 25 "$1"
  for _ in $(seq 40); do [ -f "$settings" ] && break; sleep 0.05; done
  [ -f "$settings" ] || fail "$1: closing did not write the settings"
}

step 140 455 "Settings entry"
step 140 175 "Map sub-panel"
close_and_wait "Map sub-panel closed"
step 140 385 "GNSS panel"
step 232 105 "NTRIP page"
step 258 607 "board type chooser"
step 670 220 "TRIMBLE chosen"
close_and_wait "GNSS panel closed"
grep -q "boardType=TRIMBLE" "$settings" 2> /dev/null || fail "the board type was not stored"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

#!/usr/bin/env bash
# The shipped sample project's GeoTIFF shows in the running program: in a
# real X server with a temporary data root, the window's screenshot holds
# the one plain colour of the raster's pond (120, 160, 200).
set -u
program=$1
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

"$program" > "$scratch/out.txt" 2>&1 &
app_pid=$!
window=
for _ in $(seq 60); do
  window=$(xdotool search --name '^Ravolin$' 2> /dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: no window"; exit 1; }
# The project opens after the first frame; its layers draw on a later one.
for attempt in $(seq 30); do
  sleep 0.2
  xwd -id "$window" -silent > "$scratch/shot.xwd" 2> /dev/null || continue
  $python - "$scratch/shot.xwd" <<'PY' && exit 0
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
pixels = data[header[0] + header[19] * 12:]
# 32-bit pixels, blue green red first on this visual.
hits = sum(1 for i in range(0, len(pixels) - 4, 4) if pixels[i:i + 3] == bytes((200, 160, 120)))
sys.exit(0 if hits >= 50 else 1)
PY
done
echo "FAIL: the sample raster does not show"
tail -n 20 "$scratch/out.txt"
exit 1

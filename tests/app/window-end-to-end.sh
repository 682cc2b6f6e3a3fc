#!/usr/bin/env bash
# The program in a real X server with a temporary data root.
#   exit:    seeded from the shipped Userdir, the splash and the built window
#            (screenshot), Escape hides the menu and then opens the exit
#            panel, Exit ends with status 0 and writes "config.ini", which
#            python3's configparser reads.
#   restart: a data root of an earlier run, with an edited file and a
#            placement written by configparser: the file stays, the
#            placement is used.
#   fits WxH: on a screen of that size the first start is centred and whole
#            (the labels of the bottom tool bar are on the screen), and a
#            kept placement off the screen is brought back onto it.
set -u
program=$1
mode=${2:-exit}
stamp() { [ -n "${E2E_TRACE:-}" ] && echo "$(date +%s.%N | cut -c1-14) $*"; return 0; }
source "$(dirname "$0")/../support/xvfb_common.sh"
if [ "$mode" = fits ]; then xvfb_start "$3"; else xvfb_start; fi

start() {
  app_start "$program"
  app_window
  # Seeding and the placement come before the window shows.
  [ "${1:-}" = window ] && return 0
  # After the splash the first frame builds the interface and saves the
  # settings; the start-up worker then opens the project.
  app_wait_settings
  sleep 0.3
}

finish() {
  local rc
  for _ in $(seq 600); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.05; done
  if kill -0 "$app_pid" 2> /dev/null; then fail "still running after Exit"; kill "$app_pid"; fi
  wait "$app_pid"; rc=$?
  app_pid=
  [ "$rc" -eq 0 ] || { fail "exit status $rc"; tail -n 20 "$scratch/out.txt"; }
}

if [ "$mode" = exit ]; then
stamp start; start || exit 1; stamp started
[ -f "$scratch/root/SampleProject/SampleProject.rvp" ] || fail "sample project not seeded"
# A loaded machine may draw the first frame seconds after the settings.
$python - "$window" "$scratch/shot.xwd" "$xwd_py" <<'PY' || fail "the window does not show the map and the menu"
import os, subprocess, sys, time
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load
deadline = time.monotonic() + 60
while True:
    with open(sys.argv[2], "wb") as out:
        subprocess.run(["xwd", "-id", sys.argv[1], "-silent"], stdout=out, stderr=subprocess.DEVNULL)
    try:
        pixels = load(sys.argv[2])[3]
        if len({pixels[i:i + 4] for i in range(0, len(pixels) - 4, 4 * 7)}) > 20:
            sys.exit(0)
    except Exception:
        pass
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.1)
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

if [ "$mode" = fits ]; then
IFS=x read -r sw sh <<< "$3"
# The placement is applied right after the window is made; the placed
# rectangle is waited for.
placed() {
  read -r x y w h < <(timeout 5 xdotool getwindowgeometry "$window" \
    | awk '/Position/ {split($2, p, ","); x = p[1]; y = p[2]} /Geometry/ {split($2, a, "x"); print x, y, a[1], a[2]}')
  [ -n "${h:-}" ] && "$1"
}
on_screen() { [ $((x + w)) -le $sw ] && [ $((y + h)) -le $sh ] && [ $x -ge 0 ] && [ $y -ge 0 ]; }
kept_size_on_screen() { on_screen && [ "$w" = 1000 ]; }
app_start "$program"; app_window
until_done placed on_screen || fail "first start: ${w:-?}x${h:-?} at ${x:-?},${y:-?} runs off ${sw}x${sh}"
# Centred: the same room on either side, give or take the odd pixel.
[ $(( (sw - w) / 2 - x )) -le 1 ] && [ $(( x - (sw - w) / 2 )) -le 1 ] \
  && [ $(( (sh - h) / 2 - y )) -le 1 ] && [ $(( y - (sh - h) / 2 )) -le 1 ] \
  || fail "first start not centred: ${w}x${h} at $x,$y on ${sw}x${sh}"
app_wait_settings
# The bottom tool bar's labels (light on its dark buttons) are on the screen:
# read from the whole screen, not the window, so a cut-off bar shows as none.
bottom_labels() {
  xwd -root -silent > "$scratch/root.xwd" 2> /dev/null || return 1
  $python - "$scratch/root.xwd" "$xwd_py" "$x" "$y" "$w" "$h" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
x, y, w, h = (int(v) for v in sys.argv[3:7])
light = set()
for yy in range(y + h - 24, y + h):
    for xx in range(x + w // 4, x + w):
        r, g, b = pixel(img, xx, yy)
        if min(r, g, b) > 200:
            light.add(xx // 20)
# Labels under several buttons, not one stray pixel run.
sys.exit(0 if len(light) >= 6 else 1)
PY
}
until_done bottom_labels || fail "the bottom tool bar's labels are not on the ${sw}x${sh} screen"
app_stop
# A placement kept from a larger screen to the right of this one.
$python - "$scratch/root/config.ini" <<'PY'
import configparser, sys
c = configparser.ConfigParser()
c["WinPlace"] = {"flag": "0", "left": "3000", "top": "200", "right": "4000", "bottom": "900"}
with open(sys.argv[1], "w") as f:
    c.write(f)
PY
app_start "$program"; app_window
until_done placed kept_size_on_screen || fail "kept placement off the screen: ${w:-?}x${h:-?} at ${x:-?},${y:-?} on ${sw}x${sh}"
app_stop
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
# The window is made first and placed right after; a loaded machine shows
# the gap, so the placed size is waited for.
geometry() {
  read -r w h < <(timeout 5 xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
  [ "${w:-}" = 1000 ] && [ "${h:-}" = 700 ]
}
until_done geometry || fail "placement not honoured: ${w:-?}x${h:-?}"
[ "$(cat "$scratch/root/SampleProject/Trees.dbf")" = "edited by the user" ] || fail "the start changed an edited file"
[ -f "$scratch/root/SampleProject/Paths.shp" ] || fail "a missing file was not seeded"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

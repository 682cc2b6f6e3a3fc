#!/usr/bin/env bash
# The tree register in the running program, in a real X server: the
# "Zöldfelület" button opens the register on a municipal copy of the sample
# project (make-tree-project.sh), "Létrehoz" of its first tab writes the
# tree zones (read back from their MAP file), the tab bar is dragged to "Környezeti
# értékek", "Kiszámít" runs the environmental values on the worker, the
# single-tree layer's file is read back with ogrinfo, and the summary's
# copy is read from the clipboard with xclip. The window of
# 1000 x 840 has a base unit of 70 pixels; the register fills the right
# side panel from x 720.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

root="$RAVOLIN_DATA_ROOT"
window_place 1000 840
bash "$(dirname "$0")/make-tree-project.sh" "$root" || fail "the project could not be made"
shp="$root/SampleProject/Egyesfa.shp"
xvfb_start
app_start "$program"
app_window
app_wait_settings || fail "the program did not start"
# The project is loaded once its orthophoto fills the map (no longer white).
cat > "$scratch/loaded.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
img = load(sys.argv[2])
sys.exit(0 if pixel(img, 500, 300) != (255, 255, 255) else 1)
PY
map_drawn() { shot map && $python "$scratch/loaded.py" "$(dirname "$xwd_py")" "$scratch/map.xwd"; }
until_done map_drawn || fail "the project did not load"
until_done window_still || fail "the window did not settle"

# Pixels of the right side panel: white input rows once the register is
# open; the selected tab's orange band under the first tab until the bar
# is dragged.
cat > "$scratch/look.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
img = load(sys.argv[2])
r, g, b = pixel(img, int(sys.argv[3]), int(sys.argv[4]))
white, orange = r > 240 and g > 240 and b > 240, r > 200 and 100 < g < 180 and b < 60
sys.exit(0 if {"white": white, "orange": orange, "other": not orange}[sys.argv[5]] else 1)
PY
look() { shot look && $python "$scratch/look.py" "$(dirname "$xwd_py")" "$scratch/look.xwd" "$@"; }
register_open() { look 860 400 white; }
# The button shows once the menu row is laid out with it, moving the set bar
# one unit right (the chosen set, Info, then has its band at x 500); a press
# before that would choose the View set instead.
until_done look 500 66 orange || fail "the tree-register button did not show"
open_register() {
  register_open && return 0
  xdotool mousemove --window "$window" 385 35 click 1
  for _ in $(seq 40); do
    sleep 0.05
    register_open && return 0
  done
  return 1
}
until_done open_register || fail "the tree-register button did not open the register"
until_done window_still

# A press may be lost while the panel settles: each step presses until its
# effect shows.
press_until() {
  local x=$1 y=$2
  shift 2
  "$@" && return 0
  xdotool mousemove --window "$window" $x $y click 1
  for _ in $(seq 60); do
    sleep 0.05
    "$@" && return 0
  done
  return 1
}

# "Létrehoz" of the first tab, "Egyes fa", makes the tree zones on the
# worker; the static zones are read back from their MAP file
# (read_map_tab.py) and their area set beside shapely's union of the same
# circles (diameter 40 cm times 9: 1.8 m).
zones="$root/SampleProject/statzona.map"
here=$(cd "$(dirname "$0")" && pwd)
zones_written() { [ -s "$zones" ] && [ "$($python "$here/read_map_tab.py" "$zones" | cut -d' ' -f1)" -gt 0 ]; }
until_done press_until 860 725 zones_written || fail "the tree zones were not written"
cat > "$scratch/zones.py" <<'PY'
import re, subprocess, sys
sys.path.insert(0, sys.argv[1])
from read_map_tab import records, ring_area
from shapely.geometry import Point
from shapely.ops import unary_union
info = subprocess.run(["ogrinfo", "-q", "-al", sys.argv[2]], capture_output=True, text=True).stdout
points = [(float(x), float(y)) for x, y in re.findall(r"POINT(?: Z)? \(([-0-9.e]+) ([-0-9.e]+)", info)]
reference = unary_union([Point(p).buffer(40 / 200 * 9, 64) for p in points]).area
ours = sum(abs(sum(ring_area(r) for r in rings)) for _, rings in records(sys.argv[3]))
print(len(points), ours, reference)
sys.exit(0 if points and abs(ours - reference) <= 0.005 * reference else 1)
PY
said=$(/usr/bin/python3 "$scratch/zones.py" "$here" "$shp" "$zones" 2>&1) || fail "the static zones differ from shapely's: $said"
until_done window_still
# The tab bar scrolls: drag it to its end, where the last two tabs show.
drag_tabs() {
  xdotool mousemove --window "$window" 980 105 mousedown 1
  for x in 950 900 850 800 750 700 650 600 550 500 450 400 350 300 250; do
    sleep 0.03
    xdotool mousemove --window "$window" $x 105
  done
  xdotool mouseup 1
  until_done window_still
  look 855 136 other
}
until_done drag_tabs || fail "the tab bar did not scroll"
until_done press_until 790 105 look 855 136 orange || fail "the tab Környezeti értékek was not chosen"
until_done window_still

ogrinfo -q -al "$shp" | grep -q EVI_CO2_KG && fail "the values were there before the run"
values_written() { ogrinfo -q -al "$shp" 2> /dev/null | grep -c "EVI_CO2_KG (Real) = 194.84" | grep -qx 5; }
# A second press while the worker runs is refused by the busy flag.
until_done press_until 860 725 values_written || fail "the environmental values were not written: $(ogrinfo -q -al "$shp" | grep EVI | head -3)"
ogrinfo -q -al "$shp" | grep -q "EVI_O2_KG (Real) = 233.81" || fail "O2 is not 233.81"
ogrinfo -q -al "$shp" | grep -q "LEVELF (Real) = 54" || fail "LEVELF is not 54"

# The flag is clear again: the summary opens over the map.
until_done window_still
act_and_wait "the summary" xdotool mousemove --window "$window" 860 655 click 1
until_done window_still
# "Copy" of the summary pop-up puts both lines on the clipboard.
xdotool mousemove --window "$window" 500 480 click 1
copied() { [ "$(xclip -o -selection clipboard 2> /dev/null | head -1)" = "CO2: 974.2 kg/év" ]; }
until_done copied || fail "the summary did not reach the clipboard: $(xclip -o -selection clipboard 2>&1 | head -2)"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
app_stop
exit $status

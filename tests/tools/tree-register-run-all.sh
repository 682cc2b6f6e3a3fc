#!/usr/bin/env bash
# "Mind" of the tree register in the running program, in a real X server, on
# the municipal project of make_municipal_project.py: the register opens from
# its button, the tab bar is dragged to "Mind" and "Futtat" runs every step
# on the worker. While its progress shows, a drag on the map and taps on a
# tab and on the map change nothing; afterwards the map draws again at the
# same place, the results are checked beside shapely and numpy
# (check_tree_run.py: areas, the group "Elemzés" of the saved project, the
# trees' values), and the summary of "Környezeti értékek" opens and its copy
# is read from the clipboard with xclip. The window is 1000 x 840; the
# register fills the right side panel from x 720.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
here=$(cd "$(dirname "$0")" && pwd)
# Steps that later ones build on end the test at once.
die() { fail "$@"; [ -f "$scratch/out.txt" ] && tail -n 20 "$scratch/out.txt"; exit 1; }

root="$RAVOLIN_DATA_ROOT"
window_place 1000 840
project="$root/Varos"
$python "$here/make_municipal_project.py" "$project" || { echo "FAIL: the project could not be made"; exit 1; }
xvfb_start
app_start "$program" "$project/Varos.rvp"
app_window
app_wait_settings || fail "the program did not start"

cat > "$scratch/look.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
img = load(sys.argv[2])
mode = sys.argv[3]
def kind(c):
    r, g, b = c
    if r > 240 and g > 240 and b > 240: return "white"
    if r > 200 and 100 < g < 180 and b < 60: return "orange"
    if g - r > 25 and g - b > 25 and g < 100: return "panel"
    return "other"
if mode == "pixel":
    # x y kind: the pixel is of that kind.
    sys.exit(0 if kind(pixel(img, int(sys.argv[4]), int(sys.argv[5]))) == sys.argv[6] else 1)
if mode == "progress":
    # The progress card's track runs along y 116 from x 290 to 735, grey
    # with the moving bar in it.
    track = [pixel(img, x, 116) for x in range(290, 736, 5)]
    grey = sum(1 for r, g, b in track if abs(r - g) < 12 and abs(g - b) < 12 and 150 < r < 225)
    sys.exit(0 if grey >= len(track) // 3 else 1)
if mode == "trees":
    # The tree marks of the map (x 290-710, y 150-700): dark green pixels,
    # written to a file, or compared with those of the file.
    marks = {(x, y) for x in range(290, 710) for y in range(150, 700)
             for r, g, b in [pixel(img, x, y)] if g > 70 and r < 60 and b < 60}
    if sys.argv[4] == "save":
        open(sys.argv[5], "w").write(repr(sorted(marks)))
        sys.exit(0 if len(marks) > 200 else 1)
    before = set(map(tuple, eval(open(sys.argv[5]).read())))
    kept = len(before & marks)
    print(kept, len(before))
    sys.exit(0 if kept >= 0.95 * len(before) else 1)
if mode == "frame":
    # The red outline of the public spaces (x 290-710, y 150-700): its box,
    # written or compared. The run's result layers draw over the tree marks
    # and much of the outline, but not past the outline's own box, and a
    # moved map moves the box.
    red = [(x, y) for x in range(290, 710) for y in range(150, 700)
           for r, g, b in [pixel(img, x, y)] if r > 180 and g < 70 and b < 70]
    box = (min(x for x, _ in red), min(y for _, y in red), max(x for x, _ in red), max(y for _, y in red)) if red else None
    if sys.argv[4] == "save":
        open(sys.argv[5], "w").write(repr(box))
        sys.exit(0 if box else 1)
    before = eval(open(sys.argv[5]).read())
    print(box, before)
    sys.exit(0 if box and all(abs(a - b) <= 2 for a, b in zip(box, before)) else 1)
if mode == "map":
    # A digest of the map, written or compared: "changed" succeeds when it differs.
    import hashlib
    digest = hashlib.md5(repr([pixel(img, x, y) for x in range(290, 710, 3) for y in range(150, 700, 3)]).encode()).hexdigest()
    if sys.argv[4] == "save":
        open(sys.argv[5], "w").write(digest)
        sys.exit(0)
    sys.exit(0 if open(sys.argv[5]).read() != digest else 1)
PY
look() { shot look && $python "$scratch/look.py" "$(dirname "$xwd_py")" "$scratch/look.xwd" "$@"; }
progress_shows() { look progress; }

# The project is drawn once the tree marks show on the map.
until_done look trees save "$scratch/trees.txt" || die "the project did not draw"
until_done look pixel 500 66 orange || die "the tree-register button did not show"
until_done window_still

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
until_done press_until 385 35 look pixel 990 22 panel || die "the tree-register button did not open the register"
until_done window_still
# The tab bar scrolls: drag it to its end, where "Környezeti értékek" and "Mind" show.
drag_tabs() {
  xdotool mousemove --window "$window" 980 105 mousedown 1
  for x in 950 900 850 800 750 700 650 600 550 500 450 400 350 300 250; do
    sleep 0.03
    xdotool mousemove --window "$window" $x 105
  done
  xdotool mouseup 1
  until_done window_still
  look pixel 725 137 panel
}
until_done drag_tabs || die "the tab bar did not scroll"
until_done press_until 930 105 look pixel 990 137 orange || die "the tab Mind was not chosen"
until_done window_still
look map save "$scratch/map.txt"
look trees save "$scratch/trees.txt" || die "no tree marks on the map"
look frame save "$scratch/frame.txt" || die "no outline of the public spaces on the map"
east_north() { grep -a -E "^.(East|North)=" "$project/Varos.rvp" | tr -d '\r\t' | awk -F= '{printf "%s=%.2f ", $1, $2}'; }
place=$(east_north)

# "Futtat", then at once a drag on the map, a tap on the tab "Környezeti
# értékek" and one on the map, sent in one go (xdotool waits 100 ms after a
# click unless told not to, longer than a fast build's run): the press takes
# the busy flag while it is handled, so the input behind it arrives while the
# worker runs. Whether the run was still busy when the input was sent is seen
# from its progress card; a run already over is noted and its dropped-input
# checks are skipped, never failed. The run's layers written after the press
# tell it started.
pressed=$(date +%s.%N)
xdotool mousemove --window "$window" 860 385 click --delay 0 1 \
  mousemove --window "$window" 420 600 mousedown 1 mousemove --window "$window" 470 620 \
  mousemove --window "$window" 560 660 mousemove --window "$window" 620 680 mouseup 1 \
  mousemove --window "$window" 790 105 click --delay 0 1 mousemove --window "$window" 500 420 click --delay 0 1
# A card on one shot may be a frame drawn before the run's end was handled,
# with the input behind it handled after: the card on two shots in a row
# tells the run held the flag while the input was taken.
busy_when_sent=0
progress_shows && progress_shows && busy_when_sent=1
ran() { [ -n "$(find "$project" -name '*.map' -newermt "@$pressed" 2> /dev/null)" ] && ! progress_shows; }
until_done ran || die "the run did not start or did not end"
until_done window_still

# The input was dropped: "Mind" is still chosen and the map did not move;
# the map draws again with the results.
if [ $busy_when_sent = 1 ]; then
  look pixel 990 137 orange || fail "a tap during the run chose another tab"
  said=$(look frame compare "$scratch/frame.txt") || fail "the map moved during the run: the outline's box is $said"
else
  echo "NOTE: the run was over before its progress card was seen; the dropped-input checks are skipped"
fi
look map changed "$scratch/map.txt" || fail "the map was not drawn again after the run"
[ -n "$place" ] && [ "$(east_north)" = "$place" ] || fail "the saved place of the map changed: $(east_north)"

said=$(/usr/bin/python3 "$here/check_tree_run.py" "$project" 2>&1) || fail "the results differ: $said"

# The busy flag is clear: the tab and the summary take presses again.
until_done press_until 790 105 look pixel 725 137 orange || fail "the tab Környezeti értékek was not chosen"
until_done window_still
# "Szumma" opens the summary, its "Copy" puts "CO2: " and the sum of the
# trees' EVI_CO2_KG on the clipboard.
sum=$(ogrinfo -q -al "$project/egyesfa.shp" | sed -n 's/^ *EVI_CO2_KG (Real) = //p' | awk '{s += $1} END {printf "%.2f", s}')
copied() {
  local line
  line=$(xclip -o -selection clipboard 2> /dev/null | head -1)
  # Thousands are set apart by a space.
  [[ "$line" =~ ^CO2:\ (.+)\ kg/év$ ]] || return 1
  awk -v a="$(printf %s "${BASH_REMATCH[1]}" | tr -cd '0-9.')" -v b="$sum" 'BEGIN {exit !(a - b < 1 && b - a < 1)}'
}
open_and_copy() {
  copied && return 0
  xdotool mousemove --window "$window" 860 655 click 1
  until_done window_still
  xdotool mousemove --window "$window" 500 480 click 1
  for _ in $(seq 40); do
    sleep 0.05
    copied && return 0
  done
  return 1
}
until_done open_and_copy || fail "the summary did not reach the clipboard (sum $sum): $(xclip -o -selection clipboard 2>&1 | head -2)"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
app_stop
exit $status

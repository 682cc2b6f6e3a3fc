#!/usr/bin/env bash
# The stake-out readout of the tool bar in the running program, in a real X
# server: a receiver replayed from the data root's "rvNmeaLog.txt" stands
# still on the sample project's map; the Stakeout set shows its east and
# north under "East:" and "North:", each in a cell of one base unit. The
# whole position, eight significant digits of what cs2cs makes of the fix,
# must show: tesseract reads each cell's value line, and its ink lies
# inside the cell. The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs cs2cs tesseract convert
window_place 1000 700
# A fix at 21 degrees 37.5697 minutes east, 47 degrees 31.7981 minutes north.
$python "$(dirname "$xwd_py")/nmea_walk.py" "$RAVOLIN_DATA_ROOT/rvNmeaLog.txt" 02137.5697 31.7981 0
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n' > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
read -r east north _ < <(echo "21.62616166666667 47.52996833333333" \
  | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84)
want_east=$($python -c "print('%.8g' % float('$east'))")
want_north=$($python -c "print('%.8g' % float('$north'))")

xvfb_start
app_open "$program"
window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
# The Stakeout set's name turns orange once it is chosen; a press the busy
# start-up dropped is repeated.
stakeout_chosen() {
  xwd -id "$window" -silent > "$scratch/set.xwd" 2> /dev/null
  $python - "$(dirname "$xwd_py")" "$scratch/set.xwd" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from xwd import load, pixel
r, g, b = pixel(load(sys.argv[2]), 430, 62)
sys.exit(0 if r > 180 and b < 80 and 80 < g < 180 else 1)
PY
}
choose_stakeout() {
  local end=$((SECONDS + e2e_wait)) again
  while [ $SECONDS -lt $end ]; do
    xdotool mousemove --window "$window" 455 35 click 1
    again=$((SECONDS + 3))
    while [ $SECONDS -lt $again ]; do
      stakeout_chosen && return 0
    done
  done
  return 1
}
choose_stakeout || fail "the Stakeout set was not chosen"

# The value line of the cell from x0 (the bottom third of the tool bar), as
# tesseract reads it from a screenshot.
shot_png() { xwd -id "$window" -silent 2> /dev/null | convert xwd:- "$scratch/bar.png" 2> /dev/null; }
cell_text() {
  convert "$scratch/bar.png" -crop "70x24+$1+676" +repage -colorspace gray -negate -filter Lanczos -resize 600% \
    -bordercolor white -border 30 "$scratch/cell.png" 2> /dev/null
  tesseract "$scratch/cell.png" - --psm 7 -c tessedit_char_whitelist=0123456789. 2> /dev/null | tr -d ' \n'
}
readout() { shot_png && [ "$(cell_text 140)" = "$want_east" ] && [ "$(cell_text 210)" = "$want_north" ]; }
until_done readout || fail "the readout shows east '$(cell_text 140)' and north '$(cell_text 210)', not $want_east and $want_north"
# The ink of both value lines stays off the cells' edges (a margin of three
# pixels): a text cut by its cell runs into them.
xwd -id "$window" -silent > "$scratch/bar.xwd" 2> /dev/null
$python - "$(dirname "$xwd_py")" "$scratch/bar.xwd" <<'PY' || fail "a value line runs into its cell's edge"
import sys
sys.path.insert(0, sys.argv[1])
from xwd import load, pixel
img = load(sys.argv[2])
ok = True
for x0 in (140, 210):
    ink = [x for x in range(x0, x0 + 70) if any(sum(pixel(img, x, y)) > 400 for y in range(676, 698))]
    if not ink or ink[0] < x0 + 3 or ink[-1] > x0 + 66:
        print("cell", x0, "ink", ink[:1], ink[-1:], file=sys.stderr)
        ok = False
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

# Sourced by the end-to-end scripts that run a program in its own X server.
# Gives: $python, $scratch (removed at exit), fail (marks $status),
# needs TOOL... (ends the script when one is not installed), and
#   xvfb_start [WxH]      starts Xvfb and exports DISPLAY and the SDL set-up
#   app_start PROG ARGS   starts the program in the background ($app_pid)
#   app_window [NAME]     waits for its window ($window)
#   app_wait_settings     waits for the data root's settings file
#   app_open PROG ARGS    app_start, app_window and app_wait_settings, failing
#                         "no settings file" when none comes
#   wait_for_text F TEXT  waits until file F holds TEXT
#   until_done CMD ARGS   runs CMD every 50 ms until it succeeds
#   shot NAME             xwd screenshot of $window into $scratch/NAME.xwd
#   screen_words [--invert] X0 Y0 X1 Y1
#                         the text tesseract reads in that box of the window
#                         (light on dark with --invert), spaces and line ends
#                         left out
#   wait_for_screen PATTERN [--invert] X0 Y0 X1 Y1
#                         waits until that box reads PATTERN (a shell pattern
#                         over screen_words) in two looks in a row; the last
#                         read is left in $screen_read
#   window_still          waits (3 s at most) for two screenshots that agree
#   act_and_wait WHAT CMD runs CMD, then waits (3 s at most) for the window
#                         to change; fails WHAT when it does not
#   tap X Y               clicks the window at x,y and waits for nothing
#   click WHAT X Y        clicks it, waits for the change and for the
#                         window to hold still (key, keys, enter likewise)
#   key WHAT KEY          presses one key (an xdotool key name)
#   keys WHAT TEXT        types TEXT
#   enter WHAT            presses Return
#   step "X,Y,WHAT[,F]"   one step of panel_steps.py; fails WHAT
#   menu_ready            waits until the start-up menu takes taps (its
#                         Settings entry drawn, the start-up card gone)
#   drag_left Y           drags the left panel's row at y to the left
#   tabs_left             drags its tab row to show the last tabs
#   window_place W H      the window W by H at the screen's top left on the
#                         next start (the data root's config.ini)
#   sample_project DIR    copies the sample project's files into DIR
#   lines_project NAME DIR
#                         writes DIR/NAME.rvp: the sample's system, a view at
#                         547081.4, 5264286.7 at 1:5,000 and DIR/Lines.shp as
#                         its one layer (magenta), the draw and the GIS layer
#   app_stop              ends the program
#   stop_bounded          ends it, by force when it does not end in time
#   cancel_media_question answers the question a synchronised project opens
#                         with (media_question.py) with Cancel
#   stop_mark             prints "x y" of a progress entry's stop mark
#   press_stop            presses it until it is greyed or gone
# Screenshots are read from python with tests/support/xwd.py ($xwd_py).
# Every wait ends when what it waits for happens, or fails after $e2e_wait
# seconds (RAVOLIN_E2E_WAIT, 60 by default): room for a loaded machine.
# The caller sets RAVOLIN_DATA_ROOT if it wants another root than
# $scratch/root, and adds its own clean-up with on_exit.
status=0
fail() { echo "FAIL: $*"; status=1; }
needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
  done
}
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
needs Xvfb xdotool xmodmap xwd $python
xwd_py="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xwd.py"
xvfb_keys="$(dirname "$xwd_py")/xvfb_keys.sh"
scratch=$(mktemp -d)
xvfb_pid=
app_pid=
window=
exit_hooks=()
on_exit() { exit_hooks+=("$*"); }
xvfb_cleanup() {
  local hook
  for hook in "${exit_hooks[@]}"; do eval "$hook"; done
  kill_own "$app_pid" && wait "$app_pid" 2> /dev/null
  kill_own "$xvfb_pid"
  rm -rf "$scratch"
}
trap xvfb_cleanup EXIT
# Signals a background process of this script only while it is still ours:
# once the shell has reaped it, its number may already name another process
# (numbers wrap at 32768 on a busy machine).
kill_own() {
  [ -n "$1" ] && jobs -rp | grep -qx "$1" && kill "$1" 2> /dev/null
}
export RAVOLIN_DATA_ROOT="${RAVOLIN_DATA_ROOT:-$scratch/root}"
e2e_wait=${RAVOLIN_E2E_WAIT:-60}

until_done() {
  local end=$((SECONDS + e2e_wait))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

xvfb_start() {
  exec 3> "$scratch/display"
  # No reset when the last client leaves: that would drop the bound keys.
  Xvfb -displayfd 3 -noreset -screen 0 "${1:-1600x1000}x24" -nolisten tcp > /dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  until_done test -s "$scratch/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n1 "$scratch/display")"
  sh "$xvfb_keys" || { echo "FAIL: the keys were not bound"; exit 1; }
  export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
  # The X libraries keep caches the leak checker would report.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  # tesseract on one thread: its own threads spin, and on a loaded machine a
  # read then outlasts its time-out and comes back empty.
  export OMP_THREAD_LIMIT=1
}

app_start() {
  "$@" > "$scratch/out.txt" 2>&1 &
  app_pid=$!
}

find_window() {
  # xdotool can block on a busy server: each look is bounded.
  window=$(timeout 5 xdotool search --name "^${1:-Ravolin}\$" 2> /dev/null | head -n1)
  [ -n "$window" ]
}

app_window() {
  window=
  until_done find_window "$@" && return 0
  echo "FAIL: no window"
  tail -n 20 "$scratch/out.txt" 2> /dev/null
  exit 1
}

app_wait_settings() {
  until_done test -f "$RAVOLIN_DATA_ROOT/Ravolin.settings"
}

app_open() {
  app_start "$@"
  app_window
  app_wait_settings || fail "no settings file"
}

wait_for_text() {
  until_done grep -q "$2" "$1" 2> /dev/null
}

shot() { xwd -id "$window" -silent > "$scratch/$1.xwd" 2> /dev/null || fail "no screenshot $1"; }

screen_words() {
  local invert=
  [ "$1" = --invert ] && { invert=$1; shift; }
  xwd -id "$window" -silent > "$scratch/words.xwd" 2> /dev/null &&
    $python "$(dirname "$xwd_py")/screen_text.py" $invert "$scratch/words.xwd" "$@" | tr -d ' \n'
}

# Twice in a row: a frame still being drawn or one stray read of tesseract
# does not pass. A caller whose box may still show an older text waits for a
# pattern only the awaited event's text matches.
screen_read=
wait_for_screen() {
  local pattern=$1 seen=0 end=$((SECONDS + e2e_wait))
  shift
  while :; do
    screen_read=$(screen_words "$@")
    # shellcheck disable=SC2254
    case "$screen_read" in $pattern) seen=$((seen + 1)) ;; *) seen=0 ;; esac
    [ $seen -ge 2 ] && return 0
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# Where a button stands, found by its label inside a box of the window, so a
# tap follows the layout rather than a fixed place: prints "x y".
label_place() {
  xwd -id "$window" -silent > "$scratch/label.xwd" 2> /dev/null &&
    $python "$(dirname "$xwd_py")/screen_text.py" --find "$1" "$scratch/label.xwd" "$2" "$3" "$4" "$5"
}

app_stop() {
  [ -n "$app_pid" ] || return 0
  kill_own "$app_pid" || true
  wait "$app_pid" 2> /dev/null
  app_pid=
}

# Ends the program, killing it when it does not end by itself in time: the
# script fails rather than hangs.
stop_bounded() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2> /dev/null
  until_done eval '! kill -0 "$app_pid" 2> /dev/null' || { fail "the program did not end"; kill -9 "$app_pid" 2> /dev/null; }
  app_stop
}

cancel_media_question() {
  $python "$(dirname "$xwd_py")/media_question.py" "$window" || fail "the media refresh question"
}

window_digest() { xwd -id "$window" -silent 2> /dev/null | md5sum | cut -d' ' -f1; }

window_still() {
  local last now
  last=$(window_digest)
  # A bounded look: a panel with a blinking caret never holds still.
  for _ in $(seq 20); do
    sleep 0.15
    now=$(window_digest)
    [ "$now" = "$last" ] && return 0
    last=$now
  done
  return 1
}

act_and_wait() {
  local what=$1 before now
  shift
  before=$(window_digest)
  "$@"
  local end=$((SECONDS + e2e_wait))
  while [ $SECONDS -lt $end ]; do
    now=$(window_digest)
    [ "$now" != "$before" ] && return 0
    sleep 0.03
  done
  fail "$what: the window did not change"
  return 1
}

tap() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click() { act_and_wait "$1" xdotool mousemove --window "$window" "$2" "$3" click 1 && window_still; }
key() { act_and_wait "$1" xdotool key --window "$window" "$2" && window_still; }
keys() { act_and_wait "$1" xdotool type --window "$window" --delay 60 "$2" && window_still; }
enter() { act_and_wait "$1" xdotool key --window "$window" Return && window_still; }
step() { $python "$(dirname "$xwd_py")/panel_steps.py" "$window" /dev/null "$1" || fail "$1"; }

# A row of the left panel at height Y dragged from its right end to its
# left: the tab row and the tool bars scroll that way.
drag_left() {
  xdotool mousemove --window "$window" 260 "$1" mousedown 1 mousemove --window "$window" 200 "$1" \
    mousemove --window "$window" 120 "$1" mousemove --window "$window" 40 "$1" mouseup 1
  until_done window_still
}
tabs_left() { drag_left 105; }

# The taps' places hold for one window size, which the program reads from
# the data root's config.ini as it starts.
window_place() {
  mkdir -p "$RAVOLIN_DATA_ROOT"
  printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = %d\nbottom = %d\n' "$1" "$2" > "$RAVOLIN_DATA_ROOT/config.ini"
}

# From the source tree: the build's copy is the same files.
sample_project() {
  mkdir -p "$1"
  cp -r "$(dirname "$xwd_py")/../../Userdir/SampleProject/." "$1/"
}

# The sample project in $1 with its Trees replaced by N points made by
# ogr2ogr: trees_points DIR N X Y SPECIES HEIGHT, the last four Python
# expressions of the point's number i (1 to N).
trees_points() {
  sample_project "$1"
  rm -f "$1"/Trees.*
  $python -c 'import sys
print("X,Y,Species,Height")
for i in range(1, int(sys.argv[1]) + 1):
    print("%.1f,%.1f,%s,%d" % tuple(eval(e) for e in sys.argv[2:6]))' "${@:2}" > "$scratch/trees.csv"
  printf '"Real","Real","String(20)","Integer"\n' > "$scratch/trees.csvt"
  ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y \
    -oo KEEP_GEOM_COLUMNS=NO -nln Trees "$1/Trees.shp" "$scratch/trees.csv" || { echo "FAIL: ogr2ogr"; exit 1; }
}

# The table panel of Trees, from the started sample (window 1000x700).
trees_table() {
  key "the main menu hidden" Escape
  click "the table panel" 315 665
  click "the layer list" 860 105
  click "Trees chosen" 500 175
}

lines_project() {
  {
    printf 'Begin Project\r\n\tName=%s\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n' "$1"
    printf '\tBegin VectorShp\r\n\t\tName=Lines\r\n\t\tSource=Lines.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n'
    printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Lines\r\n\t\t\tLineSize=1\r\n'
    printf '\t\t\tLineColor=-65281\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
    sed -n '/Begin Projection/,/End Projection/p' "$(dirname "$xwd_py")/../../Userdir/SampleProject/SampleProject.rvp"
    printf '\tBegin EditLayers\r\n\t\tDrawLayer=Lines\r\n\t\tGisLayer=Lines\r\n\tEnd EditLayers\r\n'
    printf 'End Project\r\n'
  } > "$2/$1.rvp"
}

# A new field's name panel: its name row tapped for the keyboard, the
# proposed name cleared and $1 typed and entered.
type_field_name() {
  act_and_wait "the name's keyboard" xdotool mousemove --window "$window" 140 105 click 1
  window_still
  xdotool key --window "$window" --delay 40 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace \
    BackSpace BackSpace BackSpace BackSpace
  act_and_wait "the name typed" xdotool type --window "$window" --delay 80 "$1"
  act_and_wait "the name entered" xdotool key --window "$window" Return
  window_still
}

# The start-up load's progress card may still stand over the drawn menu and
# map, and a tap then is dropped; the splash hides the menu before that.
menu_ready() {
  wait_for_screen '*Settings*' --invert 0 420 280 490 || { fail "no Settings entry in the menu: $screen_read"; return 1; }
  wait_for_screen '' 400 70 950 135 || { fail "the start-up progress card stays: $screen_read"; return 1; }
}

# The left panel below its first row, as a digest; nothing while the splash
# (black at the menu's place) still shows.
left_body() {
  xwd -id "$window" -silent > "$scratch/body.xwd" 2> /dev/null || return 1
  $python - "$scratch/body.xwd" "$(dirname "$xwd_py")" <<'PY'
import hashlib, sys
sys.path.insert(0, sys.argv[2])
from xwd import load
w, h, bpl, px = load(sys.argv[1])
if px[150 * bpl + 270 * 4:150 * bpl + 270 * 4 + 3] != bytes(3):
    print(hashlib.md5(b"".join(px[y * bpl:y * bpl + 280 * 4] for y in range(140, h))).hexdigest())
PY
}
# Presses the menu at x,y until the left panel changes: the start-up load
# holds the busy flag for a while, and a press meanwhile is dropped. A press
# is repeated after AGAIN s (default 3) without a change; the whole wait
# ends after $e2e_wait.
press_until_page() {
  local menu now end again
  until_done eval 'menu=$(left_body); [ -n "$menu" ]' || return 1
  end=$((SECONDS + e2e_wait))
  while [ $SECONDS -lt $end ]; do
    timeout 10 xdotool mousemove --window "$window" "$1" "$2" click 1
    again=$((SECONDS + ${3:-3}))
    while [ $SECONDS -lt $again ]; do
      now=$(left_body)
      [ -n "$now" ] && [ "$now" != "$menu" ] && return 0
      sleep 0.05
    done
  done
  return 1
}

# The centre of the stop mark right of a progress entry's bar: the lowest
# filled dark square in the upper right of the window below the tool bar;
# nothing once it is greyed.
stop_mark() {
  xwd -id "$window" -silent > "$scratch/mark.xwd" 2> /dev/null || return 1
  $python - "$scratch/mark.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
w, h = img[0], img[1]
# Dark and not green: the on-screen keyboard's keys are dark green.
def dark(x, y):
    p = pixel(img, x, y)
    return sum(p) < 160 and p[2] >= p[1]
found = [(x, y) for y in range(h // 10, h // 3) for x in range(w // 2 + 150, w - 1)
         if all(dark(x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1))]
if found:
    low = max(y for _, y in found)
    pts = [(x, y) for x, y in found if low - y <= 12]
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
PY
}
# Presses the mark until it is greyed or gone: a press the loaded machine
# delivers late is simply repeated.
press_stop() {
  local mark
  mark=$(stop_mark)
  [ -z "$mark" ] && return 0
  read -r mx my <<< "$mark"
  xdotool mousemove --window "$window" "$mx" "$my" click 1
  sleep 0.5
  return 1
}

# The text tesseract reads in a box "x0,y0,x1,y1" of a new screenshot matches
# a pattern (any case, blanks folded); the read is left in $scratch/upper.txt.
upper_text() {
  shot upper || return 1
  $python - "$scratch/upper.xwd" "$(dirname "$xwd_py")" "$1" "$2" > "$scratch/upper.txt" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
text = read(sys.argv[1], tuple(map(int, sys.argv[3].split(","))))
print(text)
sys.exit(0 if re.search(sys.argv[4], " ".join(text.split()), re.I) else 1)
PY
}

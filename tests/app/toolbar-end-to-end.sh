#!/usr/bin/env bash
# The tool-set bar and the tool bar of the running program in a real X
# server: a click on the View set button makes View the chosen set (its
# button takes the chosen look from Info's) with Pan, the set's tool,
# pressed on the bar; a click on the bar's "Window" item makes it the
# pressed tool instead of Pan. Read from xwd screenshots.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start

# A window of a known size.
mkdir -p "$scratch/root"
window_place 1000 700
app_start "$program"
app_window
app_wait_settings
sleep 0.3
# Escape hides the menu: the centre panel takes the whole width.
xdotool key --window "$window" Escape; sleep 0.4
shot start

# Where the chosen set and the pressed tool are (the set bar along the top,
# the tool bar along the bottom, one base unit high).
$python - "$scratch" "$(dirname "$xwd_py")" <<'PY' > "$scratch/layout.txt" || fail "the first frame shows no chosen set and no pressed tool"
import sys; sys.path.insert(0, sys.argv[2])
from xwd import *
img = load(sys.argv[1] + "/start.xwd")
w, h = img[0], img[1]
# The base unit of the default pixel size (14 mm of 0.2 mm pixels), at most
# a fifth of the window's shorter side.
base = min(70, min(w, h) // 5)
# The Info tool is pressed and first on the bar: its box colour along the
# bar's bottom margin.
pressed = pixel(img, 1, h - 2)
assert runs(img, h - 2, pressed)[0][1] >= base * 3 // 4, "no pressed tool"
# The chosen set's band: a run of one base unit in a colour of its own,
# just above the set bar's bottom edge.
line = row(img, base - 4)
counts = {}
for c in line:
    counts[c] = counts.get(c, 0) + 1
band = None
for colour in counts:
    for a, b in runs(img, base - 4, colour, line):
        if b - a >= base * 3 // 4 and counts[colour] < w // 4:
            band, info = colour, (a, b)
assert band, "no chosen set"
print(base, *pressed, *band, info[0])
PY
read -r base _ _ _ _ _ _ info_x < "$scratch/layout.txt"
[ -n "${base:-}" ] && [ -n "${info_x:-}" ] || { tail -n 20 "$scratch/out.txt"; exit 1; }
# The View set's button lies left of Info's.
xdotool mousemove --window "$window" $((info_x - base / 2)) $((base / 2)) click 1; sleep 0.3
shot view
# The bar now holds the View set: Zoom all, Zoom in, Zoom out, Window, Pan.
xdotool mousemove --window "$window" $((3 * base + base / 2)) $((700 - base / 2)) click 1; sleep 0.3
shot window

$python - "$scratch" "$(dirname "$xwd_py")" <<'PY' || fail "the clicks did not choose the set and the tool"
import sys; sys.path.insert(0, sys.argv[2])
from xwd import *
n = [int(v) for v in open(sys.argv[1] + "/layout.txt").read().split()]
base, pressed, band, info_x = n[0], tuple(n[1:4]), tuple(n[4:7]), n[7]
start, view, window = (load(sys.argv[1] + "/" + n + ".xwd") for n in ("start", "view", "window"))
h = start[1]
def chosen_set(img):
    return [a for a, b in runs(img, base - 4, band) if b - a >= base * 3 // 4]
def pressed_tools(img):
    return [(a + base // 2) // base for a, b in runs(img, h - 2, pressed) if b - a >= base * 3 // 4]
ok = True
def check(what, got, want):
    global ok
    if got != want:
        print("FAIL:", what, "is", got, "not", want); ok = False
check("chosen set at start", chosen_set(start), [info_x])
check("pressed tool at start", pressed_tools(start), [0])
check("chosen set after the View click", chosen_set(view), [info_x - base])
check("pressed tool of the View set (Pan, fifth)", pressed_tools(view), [4])
check("pressed tool after the Window click", pressed_tools(window), [3])
check("chosen set after the Window click", chosen_set(window), [info_x - base])
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

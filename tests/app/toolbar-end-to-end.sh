#!/usr/bin/env bash
# The tool-set bar and the tool bar of the running program in a real X
# server: a click on the View set button makes View the chosen set (its
# button takes the chosen look from Info's) with Pan, the set's tool,
# pressed on the bar; a click on the bar's "Window" item makes it the
# pressed tool instead of Pan. Read from xwd screenshots.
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

# A window of a known size.
mkdir -p "$scratch/root"
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 700\n' > "$scratch/root/config.ini"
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
sleep 0.3
# Escape hides the menu: the centre panel takes the whole width.
xdotool key --window "$window" Escape; sleep 0.4
shot() { xwd -id "$window" -silent > "$scratch/$1.xwd" 2> /dev/null || fail "no screenshot $1"; }
shot start

# Where the chosen set and the pressed tool are (the set bar along the top,
# the tool bar along the bottom, one base unit high).
cat > "$scratch/look.py" <<'PY'
import struct, sys
def load(path):
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    return h[4], h[5], h[12], data[h[0] + h[19] * 12:]
def pixel(img, x, y):
    w, h, bpl, px = img
    o = y * bpl + x * 4
    return px[o + 2], px[o + 1], px[o]
def row(img, y):
    w, h, bpl, px = img
    line = px[y * bpl:y * bpl + 4 * w]
    return [(line[i + 2], line[i + 1], line[i]) for i in range(0, 4 * w, 4)]
def runs(img, y, colour, line=None):
    out, start = [], None
    line = line or row(img, y)
    for x, c in enumerate(line + [None]):
        if c == colour and start is None:
            start = x
        if c != colour and start is not None:
            out.append((start, x)); start = None
    return out
PY
$python - "$scratch" <<'PY' > "$scratch/layout.txt" || fail "the first frame shows no chosen set and no pressed tool"
import sys; sys.path.insert(0, sys.argv[1])
from look import *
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

$python - "$scratch" <<'PY' || fail "the clicks did not choose the set and the tool"
import sys; sys.path.insert(0, sys.argv[1])
from look import *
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
kill "$app_pid" 2> /dev/null; wait "$app_pid" 2> /dev/null; app_pid=
exit $status

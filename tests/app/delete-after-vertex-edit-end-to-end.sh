#!/usr/bin/env bash
# Deleting after a vertex edit in the running program, in a real X server: a
# project of two lines (made here with ogr2ogr) whose line layer is both the
# draw and the GIS layer. Choosing the GIS set leaves the map its width (no
# side panel); the set's vertex edit picks the upper line; the
# Draw set, its Delete tool and one tap on that line only mark it ("Press
# again to delete!"): the shapefile read back with ogrinfo keeps both lines.
# Two taps with the Delete tool then delete that line, and only it. The
# window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr

# Two horizontal lines, 50 m north and 100 m south of the view's centre.
mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT"
printf 'id,WKT\n1,"LINESTRING (546981.4 5264336.7,547181.4 5264336.7)"\n2,"LINESTRING (546981.4 5264186.7,547181.4 5264186.7)"\n' \
  > "$scratch/lines.csv"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt LINESTRING "$scratch/project/Lines.shp" "$scratch/lines.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
  || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
lines_project EditProject "$scratch/project"

xvfb_start
window_place 1000 700
app_open "$program" "$scratch/project/EditProject.rvp"

$python - "$window" "$scratch/project/Lines.shp" "$(dirname "$xwd_py")" <<'PY' || fail "the delete after a vertex edit"
import os, subprocess, sys, tempfile, time
window, layer = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
from xwd import load

def grab():
    with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
        subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
        return load(f.name) if os.path.getsize(f.name) > 100 else None

def digest():
    img = grab()
    return hash(img[3]) if img else None

def settle(last, what):
    # The program handles the events in order: wait until the window changed,
    # then until it holds still.
    deadline = time.monotonic() + 30
    now = last
    while now == last and time.monotonic() < deadline:
        time.sleep(0.03)
        now = digest()
    if now == last:
        print("FAIL: %s: the window did not change" % what)
        sys.exit(1)
    while time.monotonic() < deadline:
        time.sleep(0.05)
        again = digest()
        if again == now:
            break
        now = again
    return now

def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"])

def lines():
    out = subprocess.run(["ogrinfo", "-ro", "-al", layer], capture_output=True, text=True).stdout
    return sorted(l.split("(", 1)[1].strip() for l in out.splitlines() if l.strip().startswith("LINESTRING"))

def upper_line():
    # The middle of the upper magenta line on the map (its edges are blended).
    img = grab()
    w, h, bpl, px = img
    hits = []
    for y in range(70, h - 70):
        base = y * bpl
        for x in range(0, w, 2):
            o = base + 4 * x
            if px[o + 2] > 200 and px[o + 1] < 120 and px[o] > 200:
                hits.append((x, y))
    if not hits:
        return None
    top = min(y for _, y in hits)
    band = [(x, y) for x, y in hits if y - top < 20]
    xs = sorted(x for x, _ in band)
    ys = sorted(y for _, y in band)
    return xs[len(xs) // 2], ys[len(ys) // 2]

before = lines()
if len(before) != 2:
    print("FAIL: the fixture holds", before)
    sys.exit(1)
# The start-up may still be drawing: wait for a still window first.
last = digest()
for _ in range(40):
    time.sleep(0.15)
    now = digest()
    if now == last:
        break
    last = now

subprocess.run(["xdotool", "key", "--window", window, "Escape"])
last = settle(last, "menu hidden")
wide = upper_line()
if not wide:
    print("FAIL: no line on the map")
    sys.exit(1)
click(595, 35)  # the GIS set: its tool is the vertex edit
last = settle(last, "GIS set chosen")
# The map keeps the whole width: no side panel comes with a GIS tool.
target = upper_line()
if not target or abs(target[0] - wide[0]) > 20:
    print("FAIL: the map moved when the GIS set was chosen:", wide, "->", target)
    sys.exit(1)
click(*target)
last = settle(last, "vertex edit of the upper line")
click(385, 35)  # the Draw set
last = settle(last, "Draw set chosen")
click(245, 665)  # its Delete tool, after the layer selector and Line
last = settle(last, "Delete tool")
# The same point as before: the marks drawn over the line hide its colour.
click(*target)
last = settle(last, "first tap on the line")
# The program handles events in order: once the Line tool shows pressed, the
# tap (and any save it made) is done.
click(175, 665)
last = settle(last, "Line tool")
after_one = lines()
if after_one != before:
    print("FAIL: one tap deleted without asking:", before, "->", after_one)
    sys.exit(1)
# Delete again: the first tap marks, the second deletes that line only.
click(245, 665)
last = settle(last, "Delete tool again")
click(*target)
last = settle(last, "tap that marks")
click(*target)
deadline = time.monotonic() + 30
after_two = lines()
while len(after_two) != 1 and time.monotonic() < deadline:
    time.sleep(0.05)
    after_two = lines()
if len(after_two) != 1 or "5264186.7" not in after_two[0]:
    print("FAIL: the second tap left", after_two)
    sys.exit(1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

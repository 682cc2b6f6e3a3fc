#!/usr/bin/env bash
# The attribute table of the sample project in the running program, in a real
# X server: the Info set's "Table" opens the side panel with its layer
# selector over the grid; "Trees" chosen there fills the grid with the
# layer's records. A tap on the "Species" header opens the column menu:
# Ascending puts the rows in the order of sqlite3's ORDER BY on the same
# layer (imported by ogr2ogr), Selection of a value colours as many rows as
# sqlite3 counts, Filter of a value leaves as many rows. The grid is read
# from xwd screenshots: grid lines, row colours and the rows' text pixels.
# The layer's files stay as they were. The window is 1000x700, where the
# base unit is 70 pixels and a grid row 35.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr sqlite3
xvfb_start

window_place 1000 700
app_open "$program"
project="$RAVOLIN_DATA_ROOT/SampleProject"
sums() { (cd "$project" && md5sum Trees.*); }
sums > "$scratch/before.txt"
ogr2ogr -f SQLite "$scratch/trees.sqlite" "$project/Trees.shp" -nln trees || fail "ogr2ogr"
window_still

$python - "$window" "$scratch" "$(dirname "$xwd_py")" <<'PY' || fail "the table grid and its column menu"
import os, sqlite3, subprocess, sys, tempfile, time
window, scratch = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
from xwd import load, pixel, row

W, H, BASE, RH = 1000, 700, 70, 35
GRID = (192, 192, 192)
SELECTED = (255, 255, 128)

def grab():
    with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
        subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
        return load(f.name) if os.path.getsize(f.name) > 100 else None

def settle(before):
    # The program handles events in order: wait until the window changed,
    # then until it holds still.
    deadline = time.monotonic() + 20
    img = grab()
    while img and img[3] == before[3] and time.monotonic() < deadline:
        time.sleep(0.05)
        img = grab()
    while time.monotonic() < deadline:
        time.sleep(0.25)
        again = grab()
        if again and again[3] == img[3]:
            return img
        img = again
    return img

def act(what, *args):
    before = grab()
    subprocess.run(["xdotool"] + list(args), check=True)
    img = settle(before)
    if img[3] == before[3]:
        print("FAIL:", what, "changed nothing")
        sys.exit(1)
    return img

def click(what, x, y):
    return act(what, "mousemove", "--window", window, str(x), str(y), "click", "1")

def fail(text, img=None):
    print("FAIL:", text)
    keep = os.environ.get("RAVOLIN_KEEP_SHOTS")
    if keep and img:
        # A PPM of the window, to look at.
        w, h, bpl, px = img
        out = bytearray(b"P6 %d %d 255\n" % (w, h))
        for y in range(h):
            line = px[y * bpl:y * bpl + 4 * w]
            for i in range(0, 4 * w, 4):
                out += bytes((line[i + 2], line[i + 1], line[i]))
        open(os.path.join(keep, "last.ppm"), "wb").write(out)
    sys.exit(1)

db = sqlite3.connect(os.path.join(scratch, "trees.sqlite"))
species = [r[0] for r in db.execute("SELECT species FROM trees ORDER BY ogc_fid")]
n = len(species)

act("menu hidden", "key", "--window", window, "Escape")
# "Table" is the fourth item of the Info set's bar: Info, the find input
# (two units), Measure, Table.
img = click("the table panel", 4 * BASE + BASE // 2, H - BASE // 2)
# The empty grid fills the side panel's lower part in one colour, from the
# panel's left edge to the window's right edge.
line = row(img, H // 2)
fill = line[W - 3]
x0 = W - 3
while x0 > 0 and line[x0 - 1] == fill:
    x0 -= 1
if x0 > W - 3 * BASE:
    fail("no side panel with an empty grid", img)
top = H // 2
while top > 0 and pixel(img, x0 + 5, top - 1) == fill:
    top -= 1
# The layer selector sits right above the grid; "Trees" is the first layer
# of its list, a centred pop-up eight units high.
click("the layer list", (x0 + W) // 2, top - BASE // 2)
img = click("Trees chosen", W // 2, (H - 8 * BASE) // 2 + BASE + BASE // 2)

def grid_lines(img):
    """The y of every horizontal grid line across the grid's left edge."""
    return [y for y in range(top, H) if all(pixel(img, x, y) == GRID for x in range(x0 + 2, x0 + 12))]

def rows_shown(img):
    lines = grid_lines(img)
    if not lines or lines[0] != top + RH - 1:
        fail("no header row at the grid's top", img)
    return len(lines) - 1

if rows_shown(img) != n:
    fail("%d rows for the %d records of Trees" % (rows_shown(img), n), img)
# The first column's right edge in the header row.
w0 = next(x for x in range(x0 + 2, W) if pixel(img, x, top + RH // 2) == GRID) - x0 + 1

def text_mask(img, k):
    """The dark (text) pixels of grid row k, as a set."""
    y0 = top + RH * (k + 1)
    out = set()
    for y in range(y0 + 2, y0 + RH - 2):
        for x in range(x0 + 2, W - 2):
            r, g, b = pixel(img, x, y)
            if r * 3 + g * 6 + b < 1000:
                out.add((x, y - y0))
    return out

def header_menu(what, entry):
    # A tap on the header opens the menu at the tap, kept inside the window:
    # eight rows of one unit (the field's title first).
    tx, ty = x0 + w0 // 2, top + RH // 2
    click(what + ": the column menu", tx, ty)
    mx, my = min(tx, W - 4 * BASE), min(ty, H - 8 * BASE)
    return click(what, mx + 2 * BASE, my + entry * BASE + BASE // 2)

before = [text_mask(img, k) for k in range(n)]
img = header_menu("Ascending", 1)
order = [r[0] - 1 for r in db.execute("SELECT ogc_fid FROM trees ORDER BY species COLLATE NOCASE")]
after = [text_mask(img, k) for k in range(n)]
for k in range(n):
    best = min(range(n), key=lambda j: len(after[k] ^ before[j]))
    if best != order[k]:
        fail("row %d shows record %d, sqlite3 sorts record %d there" % (k, best, order[k]), img)

# Selection by a value: the value list is a centred pop-up of seven units by
# the window's height; its header, "<None>", then the values in order.
value = "Oak"
values = sorted(set(species), key=str.lower)
index = values.index(value)
header_menu("Selection", 3)
img = click("Oak selected", W // 2, BASE + (index + 1) * BASE + BASE // 2)
expected = db.execute("SELECT count(*) FROM trees WHERE species = ? COLLATE NOCASE", (value,)).fetchone()[0]
selected = sum(1 for k in range(n) if pixel(img, x0 + w0 - 4, top + RH * (k + 1) + RH // 2) == SELECTED)
if selected != expected:
    fail("%d rows selected, sqlite3 counts %d" % (selected, expected), img)

header_menu("Filter", 4)
img = click("Oak filtered", W // 2, BASE + (index + 1) * BASE + BASE // 2)
if rows_shown(img) != expected:
    fail("%d rows after the filter, sqlite3 counts %d" % (rows_shown(img), expected), img)
print("grid rows", n, "sorted, selected", selected, "filtered", expected)
PY
sums > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || fail "a file of the layer changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

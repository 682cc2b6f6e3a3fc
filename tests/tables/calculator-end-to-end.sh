#!/usr/bin/env bash
# The field calculator of the running program, in a real X server: the Info
# set's "Table" opens the grid of the sample project's "Trees"; a tap on the
# "Height" header opens the column menu, whose "Field calculator" opens the
# expression editor for that field; the expression typed into it and Return
# write the field and save the layer. ogrinfo reads the saved shapefile:
# every Height is what sqlite3's UPDATE makes of the layer as it was
# (imported by ogr2ogr), and the message names the count; the calculation
# saved the project file too (a line put into it just before is gone, every
# layer still there). Then the layer's files are made immutable (chattr +i):
# the next calculation's save fails with a message card and the files stay
# as they were; once they are writable again, the one after that saves both
# calculations. Then the calculations whose results the fields cannot keep:
# a Money (8 wide, 2 decimals) of 99999.995 that formats to 8 places but is
# kept as 100000.00, and Species texts past their 6 letters, are refused with
# a message card and leave their cells as they were, the others saved as
# python's rounding makes them; the literal 1e26 is saved into Wide (30 wide)
# as python's "%.2f" % float('1e26'). The layer is the sample's Trees with
# those columns put before Height and a cloud action column after it
# (ogr2ogr): the row waiting for its cloud deletion is left out of every
# calculation and saved still waiting, the unsent row stays unsent, the
# others are saved marked for sending. Scaled, last in the layer, is
# calculated by the project from Height ([Height] * 25, 5 wide with 1
# decimal): each Height calculation whose result it cannot keep for some
# records shows the refusal naming Scaled with their count, and python reads
# those cells as they were and the others as it computes them. Last, the
# table panel's own field calculator (its header's menu) calculates Height
# once more: its card shows the refusal of Scaled too, and python reads
# Scaled as it computes it and every other cell as it was. The window
# is 1000x700, where the base unit is 70 pixels and a grid row 35.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo sqlite3 chattr
xvfb_start

mkdir -p "$RAVOLIN_DATA_ROOT/SampleProject"
# Seeding copies only what is missing: this Trees stays.
ogr2ogr -f "ESRI Shapefile" "$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp" \
  "$(dirname "$0")/../../Userdir/SampleProject/Trees.shp" -sql "SELECT CAST(Species AS character(6)) AS Species, \
  CAST(12.5 AS numeric(8,2)) AS Money, CAST(0 AS numeric(30,2)) AS Wide, Height, \
  CAST('O' AS character(1)) AS RVACTION, CAST(Height * 25 AS numeric(5,1)) AS Scaled FROM Trees" \
  || fail "the layer"
# Every field in the file's order: the project's fields come first.
$python - "$(dirname "$0")/../../Userdir/SampleProject/SampleProject.rvp" \
  "$RAVOLIN_DATA_ROOT/SampleProject/SampleProject.rvp" "$(dirname "$xwd_py")" <<'PY' || fail "the project"
import sys
sys.path.insert(0, sys.argv[3])
from project_layers import with_fields
with_fields(sys.argv[1], sys.argv[2], "Trees",
            [("Species", "String", 6, 0, ""), ("Money", "Real", 8, 2, ""), ("Wide", "Real", 30, 2, ""),
             ("Height", "Real", 24, 15, ""), ("RVACTION", "String", 1, 0, ""),
             ("Scaled", "Real", 5, 1, "[Height] * 25")])
PY
# The layer tracks cloud actions: record 2 waits for its cloud deletion,
# record 3 was never sent, the others are in step. Written into the DBF's
# cells directly.
$python - "$RAVOLIN_DATA_ROOT/SampleProject/Trees.dbf" <<'PY' || fail "the actions"
import sys
b = bytearray(open(sys.argv[1], "rb").read())
head, size = int.from_bytes(b[8:10], "little"), int.from_bytes(b[10:12], "little")
at, o = 32, 1
while b[at:at + 8] != b"RVACTION":
    o += b[at + 16]
    at += 32
for record, action in ((2, b"D"), (3, b"I")):
    b[head + (record - 1) * size + o] = action[0]
open(sys.argv[1], "wb").write(b)
PY
window_place 1000 700
app_open "$program"
project="$RAVOLIN_DATA_ROOT/SampleProject"
ogr2ogr -f SQLite "$scratch/trees.sqlite" "$project/Trees.shp" -nln trees || fail "ogr2ogr"
window_still
on_exit chattr -i "$project/Trees.shp" "$project/Trees.shx" "$project/Trees.dbf" 2> /dev/null

$python - "$window" "$scratch" "$(dirname "$xwd_py")" "$project/Trees.shp" "$project/SampleProject.rvp" <<'PY' \
  || fail "the field calculator"
import math, os, re, sqlite3, subprocess, sys, tempfile, time
window, scratch, shp, rvp = sys.argv[1], sys.argv[2], sys.argv[4], sys.argv[5]
sys.path.insert(0, sys.argv[3])
from xwd import load, pixel, row
from project_layers import layer_names
import dbf_cells

W, H, BASE, RH = 1000, 700, 70, 35
GRID = (192, 192, 192)

def grab():
    with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
        subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
        return load(f.name) if os.path.getsize(f.name) > 100 else None

def settle(before):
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

def fail(text):
    print("FAIL:", text)
    sys.exit(1)

def heights():
    out = subprocess.run(["ogrinfo", "-al", "-q", shp], capture_output=True, text=True).stdout
    values = {}
    fid = None
    for line in out.splitlines():
        m = re.match(r"OGRFeature\(\w+\):(\d+)", line)
        if m:
            fid = int(m.group(1)) + 1
        m = re.match(r"\s+Height \(Real\) = (\S+)", line)
        if m and fid is not None:
            values[fid] = float(m.group(1))
    return values

def same(values, expected):
    return values and all(abs(values.get(k, 1e300) - v) < 1e-9 for k, v in expected.items())

def wait_heights(expected, seconds=30):
    deadline = time.monotonic() + seconds
    values = heights()
    while not same(values, expected) and time.monotonic() < deadline:
        time.sleep(0.1)
        values = heights()
    for fid, want in expected.items():
        if fid not in values or abs(values[fid] - want) > 1e-9:
            fail("record %d: ogrinfo reads %s, sqlite3's UPDATE gives %s" % (fid, values.get(fid), want))

db = sqlite3.connect(os.path.join(scratch, "trees.sqlite"))
# The row waiting for its deletion is neither shown nor calculated.
GONE = 2
def update(sql):
    db.execute(sql + " WHERE ogc_fid <> %d" % GONE)
    return db.execute("SELECT changes()").fetchone()[0], {fid: h for fid, h in db.execute("SELECT ogc_fid, height FROM trees")}
changed, expected = update("UPDATE trees SET height = height * 2 + 1")

act("menu hidden", "key", "--window", window, "Escape")
# "Table" is the fifth unit of the Info set's bar: Info, the find input
# (two units), Measure, Table.
img = click("the table panel", 4 * BASE + BASE // 2, H - BASE // 2)
line = row(img, H // 2)
fill = line[W - 3]
x0 = W - 3
while x0 > 0 and line[x0 - 1] == fill:
    x0 -= 1
top = H // 2
while top > 0 and pixel(img, x0 + 5, top - 1) == fill:
    top -= 1
click("the layer list", (x0 + W) // 2, top - BASE // 2)
img = click("Trees chosen", W // 2, (H - 8 * BASE) // 2 + BASE + BASE // 2)

SPECIES, MONEY, WIDE, HEIGHT = range(4)

def calculate(img, expression, before_return=None, column=HEIGHT):
    # The column edges in the header row, from the grid's left; the last
    # column, Height, runs past the window's edge.
    hy = top + RH // 2
    edges = [x0] + [x for x in range(x0 + 2, W - 1) if pixel(img, x, hy) == GRID]
    if len(edges) != HEIGHT + 1:
        fail("the grid header shows %d column edges" % len(edges))
    tx = edges[column] + BASE // 2 if column == HEIGHT else (edges[column] + edges[column + 1]) // 2
    ty = hy
    click("the column menu", tx, ty)
    mx, my = min(tx, W - 4 * BASE), min(ty, H - 8 * BASE)
    # The title, Ascending, Descending, Selection, Filter, then the calculator,
    # which opens the expression editor on "[Height] =".
    click("the expression editor", mx + 2 * BASE, my + 5 * BASE + BASE // 2)
    act("the expression typed", "type", "--window", window, "--delay", "40", expression)
    if before_return:
        before_return()
    return act("the expression taken", "key", "--window", window, "Return")

def dbf_rows():
    # The DBF's own bytes, by record number.
    return dict(enumerate(dbf_cells.dbf_rows(shp[:-4] + ".dbf"), 1))

def wait_cells(name, want, seconds=30):
    deadline = time.monotonic() + seconds
    got = {k: v[name] for k, v in dbf_rows().items()}
    while got != want and time.monotonic() < deadline:
        time.sleep(0.1)
        got = {k: v[name] for k, v in dbf_rows().items()}
    if got != want:
        fail("%s in the saved file: %s, not %s" % (name, got, want))

def wait_refusal(field, rows):
    # The message card's words, read by tesseract off the card's place below
    # the set bar; the field named tells this card from an older one. The
    # card's warning sign may be read as a letter before the count, and a
    # name's last letter as another.
    deadline = time.monotonic() + 30
    seen = ""
    while time.monotonic() < deadline:
        with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
            subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
            seen = subprocess.run([sys.executable, os.path.join(sys.argv[3], "screen_text.py"), f.name,
                                   str(W // 2 - 320), str(BASE), str(W // 2 + 320), str(2 * BASE)],
                                  capture_output=True, text=True).stdout
        words = " ".join(seen.split())
        count = re.search(r"(\d+)\s*-\s*records could not take the value", words)
        if count and count.group(1).endswith(str(rows)) and "does not fit the field: " + field[:4] in words:
            return
    fail("no refusal of %s on the screen: %s" % (field, " ".join(seen.split())))

def kept(x):
    # Two decimals rounded half away from zero from the scaled double.
    return math.trunc(x * 100 + math.copysign(0.5, x)) / 100

# Scaled as python makes it of each Height, from what ogr2ogr wrote: the
# cell keeps its text when the rounded result passes its 5 places. The
# waiting deletion is never calculated.
scaled = {k: v["Scaled"] for k, v in dbf_rows().items()}
def rescale(heights):
    refused = 0
    for fid, h in heights.items():
        text = "%.1f" % (math.trunc(h * 25 * 10 + 0.5) / 10)
        if fid == GONE:
            continue
        if len(text) <= 5:
            scaled[fid] = text
        else:
            refused += 1
    if refused == 0 or refused == len(heights) - 1:
        fail("the Scaled step wants rows that fit and rows that do not: %s" % heights)
    return refused

layers = layer_names(rvp)
if not layers:
    fail("no layers read from the project file")
# Only a save of the project from here on takes this line out again.
mark = lambda: open(rvp, "a").write("SavedSince=no\r\n")
img = calculate(img, "[Height] * 2 + 1", mark)
wait_refusal("Scaled", rescale(expected))
wait_heights(expected)
wait_cells("Scaled", scaled)
deadline = time.monotonic() + 30
while "SavedSince=no" in open(rvp).read() and time.monotonic() < deadline:
    time.sleep(0.1)
if "SavedSince=no" in open(rvp).read():
    fail("the calculation did not save the project file")
if layer_names(rvp) != layers:
    fail("the saved project holds the layers %s, not %s" % (layer_names(rvp), layers))

# The layer's files refuse the next save: a message card, the files as they were.
files = [shp[:-4] + ext for ext in (".shp", ".shx", ".dbf")]
stored = [open(f, "rb").read() for f in files]
subprocess.run(["chattr", "+i"] + files, check=True)
calculate(grab(), "[Height] + 1")
deadline = time.monotonic() + 30
card = None
while time.monotonic() < deadline:
    with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
        subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
        card = subprocess.run([sys.executable, os.path.join(sys.argv[3], "warning_card.py"), f.name],
                              capture_output=True, text=True).stdout
    if card.startswith("card"):
        break
    time.sleep(0.1)
if not card or not card.startswith("card"):
    fail("no message card after the refused save (%s)" % card)
subprocess.run(["chattr", "-i"] + files, check=True)
if [open(f, "rb").read() for f in files] != stored:
    fail("the refused save changed the layer's files")
wait_heights(expected, 0)

# The retry saves the refused calculation and its own: nothing was lost.
rescale({fid: h + 1 for fid, h in expected.items()})
_, expected = update("UPDATE trees SET height = height + 2")
calculate(grab(), "[Height] + 1")
wait_refusal("Scaled", rescale(expected))
wait_heights(expected)
wait_cells("Scaled", scaled)

heights_now = {fid: h for fid, h in db.execute("SELECT ogc_fid, height FROM trees")}
money = {}
for fid, h in heights_now.items():
    x = float("99954.995") + h
    money[fid] = "%.2f" % kept(x) if len("%.2f" % kept(x)) <= 8 and fid != GONE else "12.50"
if list(money.values()).count("12.50") < 2 or len(set(money.values())) < 2:
    fail("the Money step wants one row at the edge: %s" % money)
calculate(grab(), "99954.995 + [Height]", column=MONEY)
wait_refusal("Money", list(money.values()).count("12.50") - 1)
wait_cells("Money", money)

species = {fid: (s + "ey" if len(s + "ey") <= 6 and fid != GONE else s)
           for fid, s in db.execute("SELECT ogc_fid, species FROM trees")}
calculate(grab(), '[Species] + "ey"', column=SPECIES)
wait_refusal("Species", sum(not s.endswith("ey") for fid, s in species.items() if fid != GONE))
wait_cells("Species", species)

calculate(grab(), "1e26", column=WIDE)
wait_cells("Wide", {fid: "%.2f" % float("1e26") if fid != GONE else "0.00" for fid in heights_now})

# The table panel's own calculator: the menu mark of the panel's header,
# then "Field calculator", the menu's third row, opens the calculator
# panel (its title row from 175, then Field, Expression, Selected records
# only). The field list puts Height on its fifth row; the expression typed
# and the title's calculate mark run it. Its refusal of Scaled is on the
# card, not only in the message list.
_, expected = update("UPDATE trees SET height = height + 5")
stored = dbf_rows()
click("the table menu", W - BASE // 2, BASE // 2)
click("the calculator panel", 810, 210)
click("the field list", W // 2, 292)
click("Height chosen", W // 2, 385)
click("the panel's expression", W // 2, 355)
act("the panel's expression typed", "type", "--window", window, "--delay", "40", "[Height] + 5")
act("the panel's expression taken", "key", "--window", window, "Return")
click("the panel's calculation", 752, 198)
wait_refusal("Scaled", rescale(expected))
wait_heights(expected)
wait_cells("Scaled", scaled)
for fid, cells in dbf_rows().items():
    for name, text in cells.items():
        if name not in ("Height", "Scaled") and text != stored[fid][name]:
            fail("the panel's calculation changed %s of record %d: %s, not %s" % (name, fid, text, stored[fid][name]))
wait_heights(expected, 0)
wait_cells("Scaled", scaled, 0)
# Every calculation kept the waiting deletion and the unsent row as they
# were; the rows in step are marked for sending.
actions = {k: v["RVACTION"] for k, v in dbf_rows().items()}
if actions != {1: "U", 2: "D", 3: "I", 4: "U", 5: "U"}:
    fail("the saved actions are %s" % actions)
print("calculated", changed, "records")
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

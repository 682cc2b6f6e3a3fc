#!/usr/bin/env bash
# The raster value panel in the running program, in a real X server: the
# option half of the Raster set's Select button opens the panel, "Ortho" is
# chosen, the circle and ellipse shapes reached and the rectangle shape
# taken; the View set's "Zoom all" shows the
# whole raster, and a rectangle dragged over the map queries every pixel.
# A tap on a statistics row copies it: the rows of the first channel,
# "1 - Blue", read from the clipboard agree with numpy over the blue band of
# the sample's GeoTIFF (read by GDAL). The window is 1000x700, where the base unit is 70
# pixels and the side panel starts at x 720.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs xclip
# numpy's figures of the sample's blue band (its third), read by GDAL.
expected=$($python - "$(dirname "$0")/../../Userdir/SampleProject/Ortho.tif" <<'PY'
import sys
from osgeo import gdal
import numpy
dataset = gdal.Open(sys.argv[1])  # held: its bands die with it
band = dataset.GetRasterBand(3).ReadAsArray().astype(numpy.float64)
print(band.size, band.min(), band.max(), band.sum(), band.mean())
PY
) || { echo "FAIL: GDAL did not read the raster"; exit 1; }
xvfb_start

window_place 1000 700
app_open "$program"
project="$RAVOLIN_DATA_ROOT/SampleProject"
window_still

$python - "$window" "$(dirname "$xwd_py")" "$expected" <<'PY' || fail "the raster value panel"
import os, subprocess, sys, tempfile, time
window = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel

W, H, BASE = 1000, 700, 70
SIDE = (720 + W) // 2

def grab():
    with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
        subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], capture_output=True)
        return load(f.name) if os.path.getsize(f.name) > 100 else None

def settle(before):
    deadline = time.monotonic() + 30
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
    if settle(before)[3] == before[3]:
        print("FAIL:", what, "changed nothing")
        sys.exit(1)

def click(what, x, y):
    act(what, "mousemove", "--window", window, str(x), str(y), "click", "1")

def row(k):
    return k * BASE + BASE // 2

def copied(what, y):
    """The row at y tapped: its value from the clipboard, as a number. Each
    row's text starts with its own name, so the one before it cannot pass;
    the clipboard is not emptied first: that takes a background xclip holding
    the empty text, one more owner racing the program on a loaded machine."""
    subprocess.run(["xdotool", "mousemove", "--window", window, str(SIDE), str(y), "click", "1"], check=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        text = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True).stdout
        if text.startswith(what + ": "):
            return float(text.split(": ", 1)[1].replace(" ", ""))
        time.sleep(0.1)
    print("FAIL: no", what, "on the clipboard")
    sys.exit(1)

act("menu hidden", "key", "--window", window, "Escape")
click("the Raster set", 9 * BASE + BASE // 2, row(0))
# The raster selector (two units), then Select (two units) whose right
# third runs its option command.
click("the raster value panel", 4 * BASE - 20, row(9))
click("the raster layer list", SIDE, row(1))
click("Ortho chosen", W // 2, BASE + row(1))
# The shape buttons, one unit each: Point, Line, Area, Rectangle, and
# under them Circle and Ellipse, within the panel's width.
# Once taken, the Ellipse's label band is marked and the Circle's not.
click("the circle shape", 720 + row(0), row(4))
click("the ellipse shape", 720 + row(1), row(4))
img = grab()
marks = [pixel(img, 720 + row(k), row(4) + BASE // 2 - 10) for k in (0, 1)]
if marks[0] == marks[1]:
    print("FAIL: Circle and Ellipse are not both buttons within reach", marks)
    sys.exit(1)
click("the rectangle shape", 720 + row(3), row(3))
click("the View set", 2 * BASE + BASE // 2, row(0))
click("zoomed to all", BASE // 2, row(9))
click("the Raster set again", 9 * BASE + BASE // 2, row(0))
act("the rectangle dragged", "mousemove", "--window", window, "4", "74", "mousedown", "1",
    "mousemove", "--window", window, "360", "350", "mousemove", "--window", window, "716", "626", "mouseup", "1")
# Folding "Get info by graphics" brings the rows up: Num, Minimum, Maximum,
# Sum, Average under the "Statistics" title.
click("the shapes folded", W - 25, row(2))
expected = dict(zip(["Num", "Minimum", "Maximum", "Sum", "Average"], map(float, sys.argv[3].split())))
if len(expected) != 5:
    print("FAIL: numpy gave", sys.argv[3])
    sys.exit(1)
for k, (what, value) in enumerate(expected.items()):
    got = copied(what, row(4 + k))
    if abs(got - value) > 1e-6 * max(1.0, abs(value)):
        print("FAIL: %s %r, numpy says %r" % (what, got, value))
        sys.exit(1)
print("raster rows agree with numpy:", expected)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# Selection by another layer and the export of the selection, in the running
# program in a real X server. The option half of the Info set's Select
# button opens the selection panel; "Trees" is made the info layer and
# "Parcels" the select-by layer, which selects the trees inside a parcel.
# The panel's Export opens the export panel: the shapefile type with JPEG and
# ZIP is saved. The archive in the project folder holds the layer, which
# ogrinfo reads through /vsizip/ with the same trees as ogrinfo's SQLite
# query of the sample's own files (ST_Within, the box rule written in), and
# the map picture, which djpeg decodes. The sample's own layers stay as
# they were. The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
for tool in ogrinfo djpeg unzip; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
xvfb_start

mkdir -p "$RAVOLIN_DATA_ROOT"
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 700\n' > "$RAVOLIN_DATA_ROOT/config.ini"
app_start "$program"
app_window
app_wait_settings || fail "no settings file"
project="$RAVOLIN_DATA_ROOT/SampleProject"
sums() { (cd "$project" && md5sum Trees.* Parcels.*); }
sums > "$scratch/before.txt"
window_still

$python - "$window" "$(dirname "$xwd_py")" <<'PY' || fail "the selection and export panels"
import os, subprocess, sys, tempfile, time
window = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from xwd import load

W, H, BASE = 1000, 700, 70
SIDE = (720 + W) // 2  # the middle of the side panel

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
    img = settle(before)
    if img[3] == before[3]:
        print("FAIL:", what, "changed nothing")
        sys.exit(1)
    return img

def click(what, x, y):
    return act(what, "mousemove", "--window", window, str(x), str(y), "click", "1")

def row(k):
    return k * BASE + BASE // 2

# A layer list opens over the window: its title, then "<None>" when the
# picker offers it, then Trees, Paths and Parcels.
def list_row(k):
    return BASE + row(k)

act("menu hidden", "key", "--window", window, "Escape")
# Info, the find input (two units), Measure, Table, then Select (two units)
# whose right third runs its option command.
click("the selection panel", 470, row(9))
click("the info layer list", SIDE, row(1))
click("Trees as the info layer", W // 2, list_row(1))
# Folding "Select by graphics" brings the select-by picker up to row 7.
click("the graphics section folded", W - 25, row(2))
click("the select-by layer list", SIDE, row(7))
click("Parcels as the select-by layer", W // 2, list_row(4))
# Folding "Expression" and "Selection mode" leaves the export button in the
# last row.
click("the expression section folded", W - 25, row(8))
click("the mode section folded", W - 25, row(3))
click("the export panel", SIDE, row(9))
# The panel: header with Save at its right end, name, type, JPEG, ZIP.
# The type opens the list of formats; "VectorShp" is the second.
click("the type list", SIDE, row(2))
click("the shapefile type", W // 2, row(3))
click("JPEG on", W - 23, row(3))
click("ZIP on", W - 23, row(4))
click("saved", W - 30, row(0))
PY

# The archive is written once the export finished.
archive() { ls "$project"/*.zip 2> /dev/null | head -n1; }
until_done test -n "$(archive)" || fail "no archive in the project folder"
zip=$(archive)
if [ -n "$zip" ]; then
  shp=$(unzip -Z1 "$zip" | grep '\.shp$' | head -n1)
  jpg=$(unzip -Z1 "$zip" | grep '\.jpg$' | head -n1)
  [ -n "$shp" ] || fail "no shapefile in the archive"
  for part in shx dbf prj; do
    unzip -Z1 "$zip" | grep -q "\.$part\$" || fail "no .$part in the archive"
  done
  unzip -p "$zip" "$jpg" | djpeg > /dev/null || fail "djpeg does not decode $jpg"
  # The trees and their heights, as each side reads them (the heights as
  # numbers: the field widths differ).
  values() { awk '$1 == "Species" { print $1, $4 } $1 == "Height" { print $1, $4 + 0 }' | sort; }
  ogrinfo -ro -q -al "/vsizip/$zip/$shp" | values > "$scratch/exported.txt"
  ogrinfo -ro -q "$project" -dialect SQLite -sql "SELECT t.* FROM Trees t, Parcels p
    WHERE MbrIntersects(t.geometry, p.geometry) AND ST_Within(t.geometry, p.geometry)" | values > "$scratch/expected.txt"
  [ -s "$scratch/expected.txt" ] || fail "the SQLite query found no tree"
  cmp -s "$scratch/exported.txt" "$scratch/expected.txt" \
    || fail "exported trees differ from the query: $(diff "$scratch/exported.txt" "$scratch/expected.txt" | tr '\n' ' ')"
  count=$(ogrinfo -ro -so -al "/vsizip/$zip/$shp" | sed -n 's/^Feature Count: //p')
  [ "$count" = "$(grep -c Species "$scratch/expected.txt")" ] || fail "$count records exported"
  # Zipped files leave the folder.
  [ ! -e "$project/$shp" ] || fail "$shp stayed beside the archive"
fi
sums > "$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" || fail "a file of the sample's layers changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

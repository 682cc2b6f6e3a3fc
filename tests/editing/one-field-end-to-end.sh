#!/usr/bin/env bash
# A record's action button and the attribute table's one-field editor in the
# running program, in a real X server: the developer menu's "Open Record"
# opens record 0 of the sample project's Trees; its "Zoom to" button brings
# the map to the tree (the map area changes); the tool bar's Table button
# opens the info table, Trees is chosen as the info layer, a held press on
# the second record's Height cell opens the one-field editor, a number is
# typed with real keys and the editor's save square pressed: ogrinfo reads
# the new value from the layer file and every other value as it was. The
# window is 1000x900, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start
export RAVOLIN_DEVELOPER_MENU=1
window_place 1000 900
app_open "$program"
window_still
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
ogrinfo -al -q "$layer" > "$scratch/before.txt"

# The map area between the side panels, as a digest.
map_digest() {
  xwd -id "$window" -silent > "$scratch/map.xwd" 2> /dev/null || return 1
  $python - "$scratch/map.xwd" "$(dirname "$xwd_py")" <<'PY'
import hashlib, sys
sys.path.insert(0, sys.argv[2])
from xwd import load
w, h, bpl, px = load(sys.argv[1])
print(hashlib.md5(b"".join(px[y * bpl + 290 * 4:y * bpl + 710 * 4] for y in range(80, 780))).hexdigest())
PY
}

# "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
click "the test panel" 140 735
click "the record list" 140 660
at=$(until_done label_place "Zoom to" 700 560 1000 900) || { fail "no Zoom to button among the record's actions"; exit 1; }
before=$(map_digest)
click "Zoom to" $at
[ "$(map_digest)" != "$before" ] || fail "Zoom to left the map as it was"

# The tool bar of the Info set: Info, Find (two units), Measure, Table.
click "the table" 595 865
# The panel's rows: the "Table" header, the info layer selector, the grid.
click "the info layer selector" 860 105
click "Trees" 400 270
# The grid: a header row, then one row per record; Height is the second column.
act_and_wait "the held cell" xdotool mousemove --window "$window" 860 224 mousedown 1
# A long press is a held button: 0.6 s makes it one, so it is held a second
# whatever the drawing took, then until the editor it opened holds still.
sleep 1
window_still
xdotool mouseup 1
window_still
# The editor's row under its header, in the middle of the window.
click "the Height keyboard" 500 485
xdotool key --window "$window" ctrl+a
keys "the typed number" 13.25
enter "the number taken"
click "Save" 645 405

ogrinfo -al -q "$layer" > "$scratch/after.txt"
[ -n "${E2E_TRACE:-}" ] && head -24 "$scratch/after.txt"
# Record 1's Height holds the new value; every other value and every point
# is as it was (the layer keeps coordinates to the millimetre).
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the layer file does not hold the new value, or other values changed"
import re, sys
def records(path):
    out = []
    for line in open(path):
        m = re.match(r"  (Species|Height) \((String|Real)\) = (.*)$", line)
        if m:
            out.append(m.group(3) if m.group(1) == "Species" else float(m.group(3)))
        m = re.match(r"  POINT \(([-0-9.e]+) ([-0-9.e]+)\)", line)
        if m:
            out += [float(m.group(1)), float(m.group(2))]
    return out
before, after = records(sys.argv[1]), records(sys.argv[2])
# Each record: Species, Height, x, y.
expected = list(before)
expected[5] = 13.25
ok = len(after) == len(expected) and all(
    a == e if isinstance(e, str) else abs(a - e) <= 0.0005 for a, e in zip(after, expected))
if not ok:
    print(expected[:12], after[:12], file=sys.stderr)
sys.exit(0 if ok else 1)
PY
exit $status

#!/usr/bin/env bash
# A changed record list and a tap on the map, in the running program in a
# real X server: the Info tool's tap on a tree of the sample project, its
# row in the results, "Species" typed with real keys, then a tap elsewhere
# on the map. The list must stay open with its save square and a message,
# and its save must write the typed value: ogrinfo reads it, and every other
# record as it was. The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start
window_place 1000 700
app_open "$program"
window_still
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
ogrinfo -ro -al -q "$layer" > "$scratch/before.txt"

# True while the record list's header shows its orange save square.
save_shown() {
  xwd -id "$window" -silent > "$scratch/list.xwd" 2> /dev/null || return 1
  $python - "$scratch/list.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
r, g, b = pixel(load(sys.argv[1]), 962, 30)
sys.exit(0 if r > 180 and 90 < g < 180 and b < 80 else 1)
PY
}
# A message card: its dark frame runs along the row under the set bar.
card() {
  xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null || return 1
  $python - "$scratch/card.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, row
sys.exit(0 if row(load(sys.argv[1]), 73).count((16, 32, 64)) >= 400 else 1)
PY
}

act_and_wait "menu hidden" xdotool key --window "$window" Escape
window_still
# The tree left of the two parcels' corner; its row is the results' second.
click "the tree's results" 469 361
click "the tree's record list" 860 175
click "the Species keyboard" 860 110
xdotool key --window "$window" ctrl+a
act_and_wait "the typed text" xdotool type --window "$window" --delay 60 Birch
act_and_wait "the text taken" xdotool key --window "$window" Return
window_still
save_shown || fail "the changed record shows no save square"
click "a tap elsewhere on the map" 600 300
save_shown || fail "the tap took the changed record's list away"
until_done card || fail "the tap said nothing of the pending edit"
click "saved" 970 35
# The window changes before the save has written the file: wait for the file.
written() { ogrinfo -ro -al -q "$layer" > "$scratch/after.txt" 2> /dev/null && grep -q "Species (String) = Birch" "$scratch/after.txt"; }
until_done written || fail "the save never wrote the typed value"
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the typed value was not saved, or other records changed"
import re, sys
def records(path):
    out = []
    for block in open(path).read().split("OGRFeature(")[1:]:
        name = re.search(r"^  Species \(String\) = (.*)$", block, re.M).group(1)
        numbers = [float(v) for v in re.findall(r"Height \(Real\) = ([-0-9.e]+)|POINT \(([-0-9.e]+) ([-0-9.e]+)", block)
                   for v in ([x for x in v if x])]
        out.append((name, numbers))
    return out
before, after = records(sys.argv[1]), records(sys.argv[2])
# The tapped tree is the layer's first record; the layer keeps millimetres.
ok = len(after) == len(before) and after[0][0] == "Birch" and all(
    (a[0] == b[0] or k == 0) and len(a[1]) == len(b[1]) and all(abs(x - y) <= 0.0005 for x, y in zip(a[1], b[1]))
    for k, (b, a) in enumerate(zip(before, after)))
if not ok:
    print(before, after, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

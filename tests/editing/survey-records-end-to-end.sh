#!/usr/bin/env bash
# Survey records in one session of the running program, in a real X server:
# a receiver on a socat pty (nmea_feed.py) stands at one position after the
# other. On the sample project's point layer "Trees" (given East, North and
# Elev fields of 3 decimals): an averaged point (held back first by a HRMS
# over its limit, which a message tells), a point whose save square is
# pressed twice, a point whose save fails on a locked folder and is retried, a
# point whose save fails and which is dropped, and one more point;
# then two lines on "Paths" and two areas on "Parcels". ogrinfo must read
# each saved record once, with exactly its own vertices at the cs2cs
# projections of the positions fed for it, its own East/North/Elev, no trace
# of the dropped point, and every old record as it was. Last a line drawn on
# "Paths", saved, and its OK's place pressed again: one record. The window is
# 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo cs2cs socat chattr

mkdir -p "$RAVOLIN_DATA_ROOT"
sample_project "$scratch/project"
project="$scratch/project/SampleProject.rvp"
$python - "$project" <<'PY' || { echo "FAIL: the project was not prepared"; exit 1; }
import sys
p = sys.argv[1]
s = open(p, newline="").read()
field = "\t\tBegin Field\r\n\t\t\tName=%s\r\n\t\t\tType=Real\r\n\t\t\tWidth=12\r\n\t\t\tDecimals=3\r\n\t\t\tDefault=%s\r\n\t\tEnd Field\r\n"
fields = "".join(field % (n, n) for n in ("East", "North", "Elev"))
assert "\t\tSource=Trees.shp\r\n" in s and "End Project\r\n" in s
s = s.replace("\t\tSource=Trees.shp\r\n", "\t\tSource=Trees.shp\r\n" + fields, 1)
s = s.replace("End Project\r\n", "\tBegin EditLayers\r\n\t\tSurveyLayer=Trees\r\n\tEnd EditLayers\r\nEnd Project\r\n")
open(p, "w", newline="").write(s)
PY
for name in Trees Paths Parcels; do
  ogrinfo -ro -al -q "$scratch/project/$name.shp" > "$scratch/$name.before" || fail "ogrinfo cannot read $name"
done

# The receiver: a fix every 200 ms at the position of $scratch/target.
socat pty,raw,echo=0,link="$scratch/ptyA" pty,raw,echo=0,link="$scratch/ptyB" 2> /dev/null &
socat_pid=$!
on_exit 'kill $socat_pid 2> /dev/null'
until_done test -e "$scratch/ptyB" || { echo "FAIL: no pty"; exit 1; }
echo "4737.0000 01903.0000" > "$scratch/target"
: > "$scratch/sent"
$python "$(dirname "$xwd_py")/nmea_feed.py" "$scratch/ptyB" "$scratch/target" "$scratch/sent" &
feed_pid=$!
on_exit 'kill $feed_pid 2> /dev/null'
echo "COM7=$scratch/ptyA" > "$RAVOLIN_DATA_ROOT/ComPorts.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=7\n\tShowGnssLog=1\n' > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
window_place 1000 700
on_exit 'chattr -i "$scratch/project" "$scratch"/project/* 2> /dev/null'

xvfb_start
app_start "$program" "$project"
app_window
wait_for_text "$project" "PositionLog_" || fail "no position reached the program"

# The receiver moves to LAT LON and stays; the wait ends once three fixes
# there went out and the window holds still.
stand_at() {
  local at="$1 $2"
  echo "$at" > "$scratch/target"
  until_done eval '[ "$(tail -n 3 "$scratch/sent" | sort -u)" = "$at" ]' || fail "the receiver did not move"
  window_still
}
# The map's part of the window as a digest: a surveyed vertex shows there.
map_digest() {
  xwd -id "$window" -silent > "$scratch/map.xwd" 2> /dev/null || return 1
  $python - "$scratch/map.xwd" "$(dirname "$xwd_py")" <<'PY'
import hashlib, sys
sys.path.insert(0, sys.argv[2])
from xwd import load
w, h, bpl, px = load(sys.argv[1])
print(hashlib.md5(b"".join(px[y * bpl:y * bpl + 700 * 4] for y in range(75, 625))).hexdigest())
PY
}
# True while the record list's header shows its orange save square.
list_open() {
  xwd -id "$window" -silent > "$scratch/list.xwd" 2> /dev/null || return 1
  $python - "$scratch/list.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
r, g, b = pixel(load(sys.argv[1]), 962, 30)
sys.exit(0 if r > 180 and 90 < g < 180 and b < 80 else 1)
PY
}
count() { ogrinfo -ro -al -q "$scratch/project/$1.shp" 2> /dev/null | grep -c "^OGRFeature"; }
old_trees=$(grep -c "^OGRFeature" "$scratch/Trees.before")
old_paths=$(grep -c "^OGRFeature" "$scratch/Paths.before")
old_parcels=$(grep -c "^OGRFeature" "$scratch/Parcels.before")
# What each saved record must hold: its layer and the positions fed for it.
expect() { echo "$*" >> "$scratch/expected.txt"; }
# A vertex: the receiver moves there and the survey button takes it.
vertex() {
  stand_at "$1" "$2"
  local before
  before=$(map_digest)
  xdotool mousemove --window "$window" 245 665 click 1
  until_done eval '[ "$(map_digest)" != "$before" ]' || fail "no vertex at $1 $2"
  window_still
}
save_twice() {
  local layer=$1 records=$2
  xdotool mousemove --window "$window" 970 35 click --repeat 2 --delay 150 1
  until_done eval '[ "$(count "$layer")" = "$records" ]' || fail "$layer does not hold $records records"
  until_done eval '! list_open' || fail "the list stayed open after the save"
}
lock() { chattr +i "$scratch"/project/* "$scratch/project"; }
unlock() { chattr -i "$scratch/project" "$scratch"/project/*; }

act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the Survey set" 315 35

# An averaged point: the layer's measure mode chosen in its settings.
click "the layer's settings" 315 665
click "the measure mode chooser" 258 597
click "Average chosen" 500 175
click "the settings closed" 25 30
# First the receiver's HRMS is 13.3 m, over the 5 m limit: the average
# says so in a message; at 0 m it takes its samples.
# A message card shows: its dark frame runs along the row under the set bar
# (the map there may be as plain as a card).
card() {
  xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null || return 2
  $python - "$scratch/card.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, row
sys.exit(0 if row(load(sys.argv[1]), 73).count((16, 32, 64)) >= 400 else 1)
PY
}
until_done eval '! card' || fail "an earlier message stayed"
stand_at "4737.3000 01903.2000" 13.3
xdotool mousemove --window "$window" 245 665 click 1
until_done card || fail "no message on the HRMS over its limit"
list_open && fail "the average took positions over the HRMS limit"
stand_at 4737.3000 01903.2000
until_done list_open || fail "no list for the averaged point"
save_twice Trees $((old_trees + 1))
expect Trees 4737.3000 01903.2000
click "the layer's settings" 315 665
click "the measure mode chooser" 258 597
click "Single chosen" 500 105
click "the settings closed" 25 30

# Single points: each Start takes one position and opens the new record's list.
stand_at 4737.1000 01903.0000
xdotool mousemove --window "$window" 245 665 click 1
until_done list_open || fail "no list for the first point"
save_twice Trees $((old_trees + 2))
expect Trees 4737.1000 01903.0000

# The second point's save fails on the locked folder: the record stays
# unsaved with its save square, and the retry saves it once.
stand_at 4737.2000 01903.1000
xdotool mousemove --window "$window" 245 665 click 1
until_done list_open || fail "no list for the second point"
lock
xdotool mousemove --window "$window" 970 35 click 1
window_still
list_open || fail "a failed save closed the list"
[ "$(count Trees)" = $((old_trees + 2)) ] || fail "a failed save changed the file"
unlock
save_twice Trees $((old_trees + 3))
expect Trees 4737.2000 01903.1000

# A failed save, then the list's drop and the question's "Drop": the
# record is gone, and the next save does not bring it back.
stand_at 4737.4000 01903.3000
xdotool mousemove --window "$window" 245 665 click 1
until_done list_open || fail "no list for the dropped point"
lock
xdotool mousemove --window "$window" 970 35 click 1
window_still
list_open || fail "a failed save closed the list"
unlock
click "the list's drop: the survey question" 745 35
click "Drop" 300 385
until_done eval '! list_open' || fail "the dropped record's list stayed open"
stand_at 4737.5000 01903.4000
xdotool mousemove --window "$window" 245 665 click 1
until_done list_open || fail "no list for the last point"
save_twice Trees $((old_trees + 4))
expect Trees 4737.5000 01903.4000

# Lines on "Paths": a vertex per Start or Continue, then Create.
click "the survey layer picker" 65 665
click "Paths chosen" 500 305
for line in "4737.6000 01903.0000 4737.7000 01903.1000" "4737.8000 01903.2000 4737.9000 01903.3000"; do
  set -- $line
  vertex $1 $2
  vertex $3 $4
  xdotool mousemove --window "$window" 385 665 click 1
  until_done list_open || fail "no list for the line"
  old_paths=$((old_paths + 1))
  save_twice Paths $old_paths
  expect Paths $line
done

# Areas on "Parcels".
click "the survey layer picker" 65 665
click "Parcels chosen" 500 375
for area in "4738.0000 01903.0000 4738.0000 01903.2000 4738.1000 01903.1000" \
            "4738.2000 01903.0000 4738.2000 01903.2000 4738.3000 01903.1000"; do
  set -- $area
  vertex $1 $2
  vertex $3 $4
  vertex $5 $6
  xdotool mousemove --window "$window" 385 665 click 1
  until_done list_open || fail "no list for the area"
  old_parcels=$((old_parcels + 1))
  save_twice Parcels $old_parcels
  expect Parcels $area
done

# A line drawn on "Paths": its OK opens the list, whose save takes the drawn
# line, its marks and the OK away, so a second press at the OK's place adds
# nothing.
ok_shown() {
  xwd -id "$window" -silent > "$scratch/ok.xwd" 2> /dev/null || return 1
  $python - "$scratch/ok.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
r, g, b = pixel(load(sys.argv[1]), 945, 515)
sys.exit(0 if r > 180 and 90 < g < 180 and b < 80 else 1)
PY
}
click "the Draw set" 385 35
click "the draw layer picker" 65 665
click "Paths chosen to draw on" 500 240
click "the drawn line's first vertex" 300 200
click "the drawn line's second vertex" 450 400
ok_shown || fail "no OK for the drawn line"
xdotool mousemove --window "$window" 965 535 click 1
until_done list_open || fail "no list for the drawn line"
old_paths=$((old_paths + 1))
save_twice Paths $old_paths
expect Paths drawn
ok_shown && fail "the OK stayed after the drawn line was saved"
xdotool mousemove --window "$window" 965 535 click 1
window_still
list_open && fail "a second OK opened the saved line again"

for name in Trees Paths Parcels; do
  ogrinfo -ro -al -q "$scratch/project/$name.shp" > "$scratch/$name.after"
done
# The expected grid coordinates: cs2cs from WGS 84 to the project's UTM 34N.
awk '$2 != "drawn" { for (i = 2; i < NF; i += 2) printf "%.10f %.10f\n", int($i / 100) + ($i % 100) / 60, int($(i + 1) / 100) + ($(i + 1) % 100) / 60 }' \
  "$scratch/expected.txt" | cs2cs -f %.4f EPSG:4326 EPSG:32634 > "$scratch/projected.txt"
$python - "$scratch" <<'PY' || fail "the saved records are not each survey's own"
import re, sys
d = sys.argv[1]
projected = [tuple(map(float, l.split()[:2])) for l in open(d + "/projected.txt")]
expected = {"Trees": [], "Paths": [], "Parcels": []}
at = 0
for line in open(d + "/expected.txt"):
    words = line.split()
    if words[1] == "drawn":
        # Drawn on the screen: two vertices, wherever they lie.
        expected[words[0]].append(None)
        continue
    n = (len(words) - 1) // 2
    expected[words[0]].append(projected[at:at + n])
    at += n

def features(path):
    out = []
    for block in open(path).read().split("OGRFeature(")[1:]:
        m = re.search(r"(MULTIPOINT|POINT|LINESTRING|POLYGON|MULTIPOLYGON|MULTILINESTRING) (.*)", block)
        pts = [tuple(map(float, p.split()[:2])) for p in re.findall(r"-?[0-9.]+ -?[0-9.]+(?: -?[0-9.]+)?", m.group(2))] if m else []
        fields = dict(re.findall(r"^  (\w+) \(\w+\) = (.*)$", block, re.M))
        out.append((m.group(1) if m else None, pts, fields, block))
    return out

near = lambda p, q: abs(p[0] - q[0]) <= 0.0015 and abs(p[1] - q[1]) <= 0.0015
ok = True
kinds = {"Trees": "POINT", "Paths": "LINESTRING", "Parcels": "POLYGON"}
for name, wanted in expected.items():
    before = features("%s/%s.before" % (d, name))
    after = features("%s/%s.after" % (d, name))
    # The old records keep their values and, to the layer's millimetres,
    # their vertices; the fields the project adds are empty in them.
    def same(b, a):
        fields = {k: v for k, v in a[2].items() if not (k in ("East", "North", "Elev") and v == "(null)")}
        return b[0] == a[0] and b[2] == fields and len(b[1]) == len(a[1]) and all(
            abs(p[0] - q[0]) <= 0.0005 and abs(p[1] - q[1]) <= 0.0005 for p, q in zip(b[1], a[1]))
    if len(after) < len(before) or not all(same(b, a) for b, a in zip(before, after)):
        print(name, "old records changed", file=sys.stderr)
        ok = False
    new = after[len(before):]
    if len(new) != len(wanted):
        print(name, "holds", len(new), "new records, not", len(wanted), file=sys.stderr)
        ok = False
    for (kind, pts, fields, block), own in zip(new, wanted):
        ring = pts[:-1] if kind == "POLYGON" and pts and pts[0] == pts[-1] else pts
        if own is None:
            good = kind == kinds[name] and len(ring) == 2 and not near(ring[0], ring[1])
        else:
            good = kind == kinds[name] and len(ring) == len(own) and all(any(near(p, q) for p in ring) for q in own)
        if name == "Trees" and good:
            x, y = ring[0]
            # The fed height: 120 m above the geoid, which lies 40 m above the ellipsoid.
            good = (abs(float(fields["East"]) - x) <= 0.0005 and abs(float(fields["North"]) - y) <= 0.0005
                    and abs(float(fields["Elev"]) - 160.0) <= 0.0005)
        if not good:
            print(name, "record", block.strip(), "is not", own, file=sys.stderr)
            ok = False
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

#!/usr/bin/env bash
# A shapefile of 20,000 lines (made here with ogr2ogr) opened in the running
# program, in a real X server: a set this large is read on two threads.
# Two of its lines lie in view; the Draw set's Delete tool and two taps on
# the upper one delete it, and the save writes the whole set again from
# what the program read. ogr2ogr then reads back every other line once,
# with its id and its points as the file had them. The window is 1000x700,
# where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr

mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT"
# Lines 1 and 2 lie 50 m north and 100 m south of the view's centre; the
# others in a grid 5 km east, out of view.
$python - "$scratch/lines.csv" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write("id,WKT\n")
    out.write('1,"LINESTRING (546981.4 5264336.7,547181.4 5264336.7)"\n')
    out.write('2,"LINESTRING (546981.4 5264186.7,547181.4 5264186.7)"\n')
    for i in range(3, 20001):
        x, y = 552000 + (i % 100) * 30.1, 5260000 + (i // 100) * 30.7
        # Eight points: rows of a few points are read on one thread.
        points = ",".join("%.1f %.1f" % (x + 2.3 * k, y + (5.2 if k % 2 else 0.7 * k)) for k in range(8))
        out.write('%d,"LINESTRING (%s)"\n' % (i, points))
PY
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt LINESTRING "$scratch/project/Lines.shp" "$scratch/lines.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
  || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
# Every line as the file holds it: its id and its points, one row each.
rows() {
  ogr2ogr -f CSV /vsistdout/ "$scratch/project/Lines.shp" -lco GEOMETRY=AS_WKT 2> /dev/null | tail -n +2 | sort
}
rows > "$scratch/before.txt"
[ "$(wc -l < "$scratch/before.txt")" -eq 20000 ] || { echo "FAIL: the fixture holds $(wc -l < "$scratch/before.txt") lines"; exit 1; }
lines_project BigProject "$scratch/project"

xvfb_start
window_place 1000 700
app_open "$program" "$scratch/project/BigProject.rvp"
menu_ready || exit 1
window_still

# The middle of the upper magenta line on the map (its edges are blended).
upper_line() {
  shot line || return 1
  $python - "$scratch/line.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load
w, h, bpl, px = load(sys.argv[1])
hits = [(x, y) for y in range(70, h - 70) for x in range(0, w, 2)
        if px[y * bpl + 4 * x + 2] > 200 and px[y * bpl + 4 * x + 1] < 120 and px[y * bpl + 4 * x] > 200]
if hits:
    top = min(y for _, y in hits)
    band = sorted(hits, key=lambda p: p[0])
    band = [p for p in band if p[1] - top < 20]
    print(band[len(band) // 2][0], sorted(y for _, y in band)[len(band) // 2])
PY
}
key "menu hidden" Escape
target=$(upper_line)
[ -n "$target" ] || { fail "no line on the map"; app_stop; exit 1; }
read -r tx ty <<< "$target"
click "Draw set" 385 35
click "Delete tool" 245 665
# The first tap marks the line, the second deletes it.
click "the tap that marks" "$tx" "$ty"
tap "$tx" "$ty"
until_done eval '[ "$(rows | wc -l)" -eq 19999 ]' || fail "the delete left $(rows | wc -l) lines"
rows > "$scratch/after.txt"
grep -v '^"LINESTRING (546981.4 5264336.7,547181.4 5264336.7)","1"$' "$scratch/before.txt" > "$scratch/expected.txt"
[ "$(wc -l < "$scratch/expected.txt")" -eq 19999 ] || fail "the deleted line is not in the fixture as expected"
cmp -s "$scratch/expected.txt" "$scratch/after.txt" ||
  fail "the lines read back differ: $(diff "$scratch/expected.txt" "$scratch/after.txt" | head -n 6)"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

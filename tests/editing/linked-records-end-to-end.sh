#!/usr/bin/env bash
# A parcel's linked records in the running program, in a real X server: a
# project of the sample Parcels with owners and their addresses, both made
# by ogr2ogr from CSV files, related Parcels -> Owners -> Addresses. The
# developer menu's "Open Record" opens parcel 0: under its primary row the
# list holds each owner followed by the owner's addresses one level deeper,
# in the rows and order sqlite3 joins from the same files, each level in its
# own shade and indent. A tap on an owner opens that owner's own list: its
# fields and the values sqlite3 reads (tesseract), not linked records again.
# The owners are editable, so each owner level ends in its "New record" row.
# The owner's parcel is then typed over with another and saved: the list
# under it, and the parcel's linked records opened again, hold the rows
# sqlite3 joins from the saved file, the owner and its addresses gone. The
# window is 1000x900, where the base unit is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/links_project.sh"
needs ogr2ogr ogrinfo sqlite3

project="$scratch/project"
mkdir -p "$project" "$RAVOLIN_DATA_ROOT"
# A-1 is parcel 0. O2 belongs elsewhere; O4 has no address; the addresses
# of O1 and O3 are interleaved so that the file order is not the list's.
cat > "$scratch/owners.csv" <<'CSV'
OwnerId,Parcel,Name,X,Y
O1,A-1,Kovacs,547050,5264300
O2,A-2,Szabo,547060,5264310
O3,A-1,Toth,547070,5264320
O4,a-1,Nagy,547080,5264330
CSV
cat > "$scratch/addresses.csv" <<'CSV'
OwnerId,Street,X,Y
O3,Elm 1,547051,5264301
O1,Oak 2,547052,5264302
O2,Ash 3,547053,5264303
O3,Birch 4,547054,5264304
O1,Pine 5,547055,5264305
O3,Lime 6,547056,5264306
CSV
links_project 0 1 0
# The same three tables for sqlite3.
db="$scratch/links.sqlite"
ogr2ogr -f SQLite "$db" "$project/Parcels.shp" -nln parcels || fail "ogr2ogr parcels"
for name in owners addresses; do
  ogr2ogr -update -f SQLite "$db" "$scratch/$name.csv" -nln $name || fail "ogr2ogr $name"
done
sqlite3 "$db" "CREATE INDEX owners_parcel ON owners(parcel); CREATE INDEX addresses_owner ON addresses(ownerid);"

# The levels sqlite3 gives parcel 0's list: each owner of the parcel (its
# key compared without letter case, as the relation says), then its
# addresses, in file order; last the owners' "New record" row.
parcel=$(sqlite3 "$db" "SELECT parcel FROM parcels ORDER BY ogc_fid LIMIT 1")
joined() {
  { sqlite3 "$db" "SELECT level FROM (
      SELECT o.ogc_fid AS owner, 0 AS level, 0 AS address FROM owners o WHERE o.parcel = '$parcel' COLLATE NOCASE
      UNION ALL
      SELECT o.ogc_fid, 1, a.ogc_fid FROM owners o JOIN addresses a ON a.ownerid = o.ownerid COLLATE NOCASE
      WHERE o.parcel = '$parcel' COLLATE NOCASE)
    ORDER BY owner, address"; echo 0; } | paste -sd' ' > "$1"
}
joined "$scratch/expected.txt"
# The second owner listed.
second=$(sqlite3 "$db" "SELECT ownerid FROM owners WHERE parcel = '$parcel' COLLATE NOCASE ORDER BY ogc_fid LIMIT 1 OFFSET 1")

xvfb_start
export RAVOLIN_DEVELOPER_MENU=1
window_place 1000 900
app_open "$program" "$project/Links.rvp"
window_still

# The rows under the side panel's header, 70 pixels each, the primary row
# first. A row's level shows twice: its shade (the theme's button colour,
# 28 steps of value lighter on a dark theme, darker on a light one, per
# level; the first row after the primary is at level 0) and its indent (35
# pixels of the page behind it per level). Prints the levels of the rows
# after the primary one, "?" where the two disagree or the shade is off.
levels() {
  shot "$1"
  $python - "$scratch/$1.xwd" "$(dirname "$xwd_py")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import load, pixel
img = load(sys.argv[1])
def shade(k):
    return pixel(img, 995, 70 + 70 * k + 1)
# The list ends at the first band without a caption.
def written(k):
    top = 70 + 70 * k
    return any(pixel(img, x, y) != shade(k) for y in range(top + 10, top + 60, 3) for x in range(722, 935, 2))
def indent(k):
    y = 70 + 70 * k + 35
    return next((x - 720 for x in range(720, 1000) if pixel(img, x, y) == shade(k)), None)
base = max(shade(1))
step = -28 if base > 128 else 28
levels = []
k = 1
while 70 + 70 * (k + 1) <= img[1] and written(k):
    v = max(shade(k))
    level = round((v - base) / step)
    ok = abs(v - base - step * level) <= 2 and shade(k) != shade(0)
    x = indent(k)
    ok = ok and x is not None and abs(x - 35 * level) <= 2
    levels.append(str(level) if ok else "?")
    k += 1
print(" ".join(levels))
PY
}

# "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
click "the test panel" 140 735
click "the parcel's linked records" 140 660
levels parcel > "$scratch/shown.txt"
[ "$(cat "$scratch/shown.txt")" = "$(cat "$scratch/expected.txt")" ] \
  || fail "the rows' levels are \"$(cat "$scratch/shown.txt")\", sqlite3 joins \"$(cat "$scratch/expected.txt")\""
# The second owner's row: after the first owner and its addresses.
row=$(awk '{ n = 0; for (i = 1; i <= NF; ++i) if ($i == 0 && ++n == 2) { print i; exit } }' "$scratch/expected.txt")
[ -n "$row" ] || fail "sqlite3 lists fewer than two owners"
name=$(sqlite3 "$db" "SELECT name FROM owners WHERE ownerid = '$second'")
click "owner $second opened" 820 $((70 + 70 * row + 35))
wait_for_screen "*Owner*$second*Parcel*Name*$name*" 720 70 1000 350 \
  || fail "owner $second's own list does not show its fields and $name: $screen_read"

# The owner's parcel typed over with the other parcel's and saved ("Parcel"
# is the list's second row). The linked records below are built again.
other=$(sqlite3 "$db" "SELECT parcel FROM parcels WHERE parcel <> '$parcel' COLLATE NOCASE ORDER BY ogc_fid LIMIT 1")
click "the Parcel keyboard" 860 175
xdotool key --window "$window" ctrl+a
keys "the typed parcel" "$other"
key "the parcel taken" Return
click "Save" 970 35
moved() { ogrinfo -q -sql "SELECT OwnerId FROM Owners WHERE Parcel = '$other' AND OwnerId = '$second'" \
  "$project/Owners.shp" 2> /dev/null | grep -q "OwnerId (String) = $second"; }
until_done moved || fail "owner $second's parcel $other was not saved"
window_still
ogr2ogr -update -overwrite -f SQLite "$db" "$project/Owners.shp" -nln owners || fail "ogr2ogr the saved owners"
[ "$(sqlite3 "$db" "SELECT count(*) FROM owners")" = 4 ] || fail "the saved owners are not the four there were"
joined "$scratch/expected_saved.txt"
[ "$(cat "$scratch/expected_saved.txt")" != "$(cat "$scratch/expected.txt")" ] || fail "the saved owner changed no link"
levels saved > "$scratch/shown.txt"
[ "$(cat "$scratch/shown.txt")" = "$(cat "$scratch/expected_saved.txt")" ] \
  || fail "after the save the rows' levels are \"$(cat "$scratch/shown.txt")\", sqlite3 joins \"$(cat "$scratch/expected_saved.txt")\""
click "the parcel's linked records again" 140 660
levels again > "$scratch/shown.txt"
[ "$(cat "$scratch/shown.txt")" = "$(cat "$scratch/expected_saved.txt")" ] \
  || fail "opened again the rows' levels are \"$(cat "$scratch/shown.txt")\", sqlite3 joins \"$(cat "$scratch/expected_saved.txt")\""
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ -n "${RAVOLIN_KEEP_SHOTS:-}" ] && cp "$scratch"/*.xwd "$RAVOLIN_KEEP_SHOTS/"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

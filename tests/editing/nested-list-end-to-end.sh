#!/usr/bin/env bash
# A list opened from inside another and closed again, in the running program
# in a real X server: the project of the sample Parcels with owners and their
# addresses (made by ogr2ogr from CSV files, related Parcels -> Owners ->
# Addresses, the addresses editable). The developer menu's "Open Record"
# opens parcel 0's linked records; a tap on "New record" of the owner's
# addresses opens the new address's list over them, a street is typed with
# real keys, and the list goes unsaved: by Escape, by its header's close, by
# the linked records' own close under it, and by the linked records opened
# again over it. The addresses are the survey layer, and a receiver stands
# still (replayed from the data root's "rvNmeaLog.txt"): the survey's Start
# opens the new point's list, its save adds one address where the receiver
# stands (gdaltransform, 1 cm). The owner's second address is then edited
# and saved with Save pressed twice quickly, twice; the first one's save
# fails on its locked files (a message on the card, the list open with the
# typed street) and saves once unlocked. The primary row opens parcel 0's
# own list (not its linked records once more): its use typed and saved.
# ogrinfo reads the saved streets and "Orchard" in parcel 0, every other
# value and record as before (the points to their seventh decimal, the
# retry after the lock too), none added but the surveyed one and no
# abandoned street anywhere. Last the program is killed twice: once with
# the project file locked after the layer was saved, and, started again,
# once right after Save; each time ogrinfo reads the old street or the new
# one, whole, and every record once. The window is
# 1000x900, where the base unit is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/links_project.sh"
needs ogr2ogr ogrinfo gdaltransform chattr tesseract

project="$scratch/project"
mkdir -p "$project" "$RAVOLIN_DATA_ROOT"
# A-1 is parcel 0; its first owner O1 has the addresses Oak 2 and Pine 5.
cat > "$scratch/owners.csv" <<'CSV'
OwnerId,Parcel,Name,X,Y
O1,A-1,Kovacs,547050,5264300
O2,A-2,Szabo,547060,5264310
CSV
cat > "$scratch/addresses.csv" <<'CSV'
OwnerId,Street,X,Y
O2,Ash 3,547053.1234567,5264303.7654321
O1,Oak 2,547052.0000009,5264302.4444444
O1,Pine 5,547055.9876543,5264305.0123457
CSV
links_project 1 0 1
sed -i 's/^End Project\r$/\tBegin EditLayers\r\n\t\tSurveyLayer=Addresses\r\n\tEnd EditLayers\r\nEnd Project\r/' "$project/Links.rvp"
grep -q "SurveyLayer=Addresses" "$project/Links.rvp" || { echo "FAIL: the project was not prepared"; exit 1; }
# The receiver stands at 47 degrees 31.8253 minutes north, 21 degrees
# 37.5131 minutes east, beside the parcels.
$python "$(dirname "$xwd_py")/nmea_walk.py" "$RAVOLIN_DATA_ROOT/rvNmeaLog.txt" 02137.5131 31.8253 0
receiver=$($python -c 'print(21 + 37.5131 / 60, 47 + 31.8253 / 60)' | gdaltransform -s_srs EPSG:4326 -t_srs EPSG:32634)
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n' > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
addresses="$project/Addresses.shp"
ogrinfo -al -q "$addresses" > "$scratch/before.txt"
ogrinfo -al -q "$project/Parcels.shp" > "$scratch/parcels_before.txt"

xvfb_start
export RAVOLIN_DEVELOPER_MENU=1
window_place 1000 900
app_start "$program" "$project/Links.rvp"
app_window
# The settings written over the receiver's few lines.
wait_for_text "$RAVOLIN_DATA_ROOT/Ravolin.settings" "Begin Settings" || fail "no settings file"
window_still

# The side panel's rows under its header, 70 pixels each: the primary
# record, the owner O1, its addresses Oak 2 and Pine 5, and the owner's
# "New record" of the addresses. A row's icon, up to half a unit more per
# level, opens nothing.
row() { echo $((70 + 70 * $1 + 35)); }

# "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
click "the test panel" 140 735
click "the parcel's linked records" 140 660
# The list's rows: "OwnerId", then "Street".
street() {
  click "the Street keyboard" 860 "$(row 1)"
  xdotool key --window "$window" ctrl+a
  keys "the typed street" "$1"
  key "the street taken" Return
}
# The new address's list, its street typed, goes unsaved every way it can:
# Escape, its header's close, the linked records' own close under it (the
# side panel hidden), and the linked records opened again over it.
new_address() {
  click "the new address's list" 880 "$(row 4)"
  street "$1"
}
new_address "Elm 1"
key "the new address's list closed" Escape
new_address "Elm 2"
click "the new address's list cancelled" 745 35
new_address "Elm 3"
click "the side panel closed" 745 853
click "the parcel's linked records again" 140 660
new_address "Elm 4"
click "the linked records over the new address's list" 140 660

# None of those left a new address pending: the survey starts on the
# addresses, its Start opens the surveyed point's list, and Save adds it.
click "the Survey set" 594 35
click "the survey's Start" 524 865
shot card
click "the surveyed point saved" 970 35
points() { ogrinfo -al -q "$addresses" 2> /dev/null | grep -c "POINT ("; }
if ! until_done eval '[ "$(points)" = 4 ]'; then
  fail "the surveyed point was not saved; the card read: $($python "$(dirname "$xwd_py")/screen_text.py" \
    "$scratch/card.xwd" 220 70 780 135 | tr -d ' \n')"
elif ogrinfo -al -q "$addresses" > "$scratch/surveyed.txt" &&
  ! $python - "$scratch/before.txt" "$scratch/surveyed.txt" $receiver <<'PY'; then
import re, sys
def records(path):
    return [(o, s, float(x), float(y)) for o, s, x, y in re.findall(
        r"OwnerId \(String\) = (.*)\n  Street \(String\) = (.*)\n  POINT \(([-0-9.e]+) ([-0-9.e]+)\)", open(path).read())]
def near(a, b, d):
    return a[:2] == b[:2] and abs(a[2] - b[2]) <= d and abs(a[3] - b[3]) <= d
before, after = records(sys.argv[1]), records(sys.argv[2])
# Three records as before, then the surveyed one with its values unset.
receiver = ("(null)", "(null)", float(sys.argv[3]), float(sys.argv[4]))
# Nobody moved the three: their digits as the file held them.
ok = len(after) == 4 and after[:3] == before and near(after[3], receiver, 0.01)
if not ok:
    print(before, after, receiver, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
  fail "the surveyed point is not where the receiver stands, or other addresses changed"
fi
# From here on the surveyed address is one of those read before.
ogrinfo -al -q "$addresses" > "$scratch/before.txt"
click "the parcel's linked records after the survey" 140 660

# Save pressed twice quickly on the second address's list: the second press
# lands on whatever the save left. The linked records opened again either way.
saved_street() { ogrinfo -al -q "$addresses" 2> /dev/null | grep -q "Street (String) = $1\$"; }
save_twice() {
  xdotool mousemove --window "$window" 970 35 click --repeat 2 --delay 40 1
  until_done saved_street "$1" || fail "the typed street $1 was not saved"
  window_still
  xdotool mousemove --window "$window" 140 660 click 1
  window_still
}
click "the second address's list" 880 "$(row 3)"
street "Birch 9"
save_twice "Birch 9"
click "the second address's list again" 880 "$(row 3)"
street "Cedar 4"
save_twice "Cedar 4"

# The first address's save fails on its locked files (read only; root, which
# runs the tests, is held only by the immutable mark): a message on the card,
# the list open with the typed street. Unlocked, its Save saves it once.
lock() { chmod a-w "$@" && chattr +i "$@"; }
unlock() { chattr -i "$@" 2> /dev/null; chmod u+w "$@"; }
layer_files=("$project"/Addresses.*)
on_exit 'unlock "${layer_files[@]}" "$project/Links.rvp"'
click "the first address's list" 880 "$(row 2)"
street "Fir 6"
lock "${layer_files[@]}"
click "Save on the locked files" 970 35
wait_for_screen '*cannotbeopenedforsaving*' 260 72 720 105 || fail "no message on the failed save: $screen_read"
saved_street "Fir 6" && fail "a failed save changed the file"
unlock "${layer_files[@]}"
wait_for_screen '*Fir6*' 860 170 1000 208 || fail "the list did not stay open with the typed street: $screen_read"
click "Save again" 970 35
until_done saved_street "Fir 6" || fail "the retried save did not save the street"
xdotool mousemove --window "$window" 140 660 click 1
window_still

# Back on the linked records: the primary row opens the parcel's own list,
# "Parcel", then "Use".
click "the parcel's own list" 880 "$(row 0)"
click "the Use keyboard" 860 "$(row 1)"
xdotool key --window "$window" ctrl+a
keys "the typed use" "Orchard"
key "the use taken" Return
click "Save" 970 35
parcels() { ogrinfo -al -q "$project/Parcels.shp" 2> /dev/null | grep -E '^  (Parcel|Use) \(String\)'; }
until_done eval 'parcels | grep -q "Use (String) = Orchard"' || fail "parcel 0's use was not saved: $(parcels | head -4)"
grep -E '^  (Parcel|Use) \(String\)' "$scratch/parcels_before.txt" | sed '2s/= .*/= Orchard/' > "$scratch/parcels_want.txt"
[ "$(parcels)" = "$(cat "$scratch/parcels_want.txt")" ] ||
  fail "the parcels are not as before with parcel 0's use typed: $(diff <(parcels) "$scratch/parcels_want.txt" | head -6)"

# The addresses as ogrinfo reads them: the number of records, each one's
# OwnerId and point as before, its street as before ("-") or one of the
# "|"-separated ones given for it; so no abandoned record and none twice.
addresses_hold() {
  ogrinfo -al -q "$addresses" > "$scratch/after.txt" 2>&1
  $python - "$scratch/before.txt" "$scratch/after.txt" "$@" <<'PY'
import re, sys
def records(path):
    out = []
    for line in open(path):
        m = re.match(r"  (OwnerId|Street) \(String\) = (.*)$", line)
        if m:
            out.append(m.group(2))
        m = re.match(r"  POINT \(([-0-9.e]+) ([-0-9.e]+)\)", line)
        if m:
            out.append((float(m.group(1)), float(m.group(2))))
    return out
before, after = records(sys.argv[1]), records(sys.argv[2])
# OwnerId, Street and the point of each record.
ok = len(after) == len(before)
for i, allowed in enumerate(sys.argv[3:]):
    for j in range(3):
        if not ok:
            break
        a, e = after[3 * i + j], before[3 * i + j]
        if j == 1 and allowed != "-":
            ok = a in allowed.split("|")
        elif isinstance(e, str):
            ok = a == e
        else:
            ok = a == e # nobody moved a point: its digits as read
if not ok:
    print(before, after, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
}
# Oak 2 is the second address, Pine 5 the third.
addresses_hold - "Fir 6" "Cedar 4" || fail "the addresses do not hold the saved streets, or other values changed"

kill -0 "$app_pid" 2> /dev/null || fail "the program ended"

# Killed with the save held at the project file (locked as the layer's were):
# the layer's file holds the new street, whole, every record once, and so it
# does once the program has started again. Killed right after Save: the old
# street or the new one, whole, every record once.
killed() {
  kill -0 "$app_pid" 2> /dev/null || fail "the program ended before it was killed"
  kill -KILL "$app_pid"
  wait "$app_pid" 2> /dev/null
  app_pid=
}
click "the second address's list" 880 "$(row 3)"
street "Larch 8"
lock "$project/Links.rvp"
click "Save on the locked project file" 970 35
until_done saved_street "Larch 8" || fail "the layer was not saved before the project file"
killed
unlock "$project/Links.rvp"
# The settings the first start wrote go: the menu opens as it did then.
rm -f "$RAVOLIN_DATA_ROOT/Ravolin.settings"
app_open "$program" "$project/Links.rvp"
addresses_hold - "Fir 6" "Larch 8" || fail "a kill at the project file's save left the addresses torn"
window_still
click "the test panel" 140 735
click "the parcel's linked records" 140 660
click "the second address's list" 880 "$(row 3)"
street "Spruce 7"
xdotool mousemove --window "$window" 970 35 click 1
killed
addresses_hold - "Fir 6" "Larch 8|Spruce 7" || fail "a kill right after Save left the addresses torn"

[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
exit $status

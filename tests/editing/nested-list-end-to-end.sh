#!/usr/bin/env bash
# A list opened from inside another and closed again, in the running program
# in a real X server: the project of the sample Parcels with owners and their
# addresses (made by ogr2ogr from CSV files, related Parcels -> Owners ->
# Addresses, the addresses editable). The developer menu's "Open Record"
# opens parcel 0's linked records; a tap on "New record" of the owner's
# addresses opens the new address's list over them, and Escape closes it
# unsaved. A tap on the owner's second address then opens that one, its
# street typed with real keys and saved: ogrinfo reads the addresses back,
# the second one's street is the typed one, every other value and record as
# before, none added. The save uncovers the linked records again, and a tap on
# their primary row opens parcel 0's own list (not its linked records once
# more): its use typed and saved, ogrinfo reads "Orchard" in parcel 0 and
# every other parcel as it was. The window is 1000x900, where the base unit
# is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/links_project.sh"
for tool in ogr2ogr ogrinfo; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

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
O2,Ash 3,547053,5264303
O1,Oak 2,547052,5264302
O1,Pine 5,547055,5264305
CSV
links_project 1 0 1
addresses="$project/Addresses.shp"
ogrinfo -al -q "$addresses" > "$scratch/before.txt"
ogrinfo -al -q "$project/Parcels.shp" > "$scratch/parcels_before.txt"

xvfb_start
export RAVOLIN_DEVELOPER_MENU=1
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 900\n' > "$RAVOLIN_DATA_ROOT/config.ini"
app_start "$program" "$project/Links.rvp"
app_window
app_wait_settings || fail "no settings file"
window_still

click() { act_and_wait "$1" xdotool mousemove --window "$window" "$2" "$3" click 1 && window_still; }
keys() { act_and_wait "$1" xdotool type --window "$window" --delay 60 "$2" && window_still; }
press() { act_and_wait "$1" xdotool key --window "$window" "$2" && window_still; }
# The side panel's rows under its header, 70 pixels each: the primary
# record, the owner O1, its addresses Oak 2 and Pine 5, and the owner's
# "New record" of the addresses. A row's icon, up to half a unit more per
# level, opens nothing.
row() { echo $((70 + 70 * $1 + 35)); }

# "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
click "the test panel" 140 735
click "the parcel's linked records" 140 660
click "the new address's list" 880 "$(row 4)"
press "the new address's list closed" Escape
click "the second address's list" 880 "$(row 3)"
# The address's list: "OwnerId", then "Street".
click "the Street keyboard" 860 "$(row 1)"
xdotool key --window "$window" ctrl+a
keys "the typed street" "Birch 9"
press "the street taken" Return
click "Save" 970 35
until_done eval 'ogrinfo -al -q "$addresses" | grep -q "Birch 9"' || fail "the typed street was not saved"

# Back on the linked records: the primary row opens the parcel's own list,
# "Parcel", then "Use".
click "the parcel's own list" 880 "$(row 0)"
click "the Use keyboard" 860 "$(row 1)"
xdotool key --window "$window" ctrl+a
keys "the typed use" "Orchard"
press "the use taken" Return
click "Save" 970 35
parcels() { ogrinfo -al -q "$project/Parcels.shp" 2> /dev/null | grep -E '^  (Parcel|Use) \(String\)'; }
until_done eval 'parcels | grep -q "Use (String) = Orchard"' || fail "parcel 0's use was not saved: $(parcels | head -4)"
grep -E '^  (Parcel|Use) \(String\)' "$scratch/parcels_before.txt" | sed '2s/= .*/= Orchard/' > "$scratch/parcels_want.txt"
[ "$(parcels)" = "$(cat "$scratch/parcels_want.txt")" ] ||
  fail "the parcels are not as before with parcel 0's use typed: $(diff <(parcels) "$scratch/parcels_want.txt" | head -6)"

ogrinfo -al -q "$addresses" > "$scratch/after.txt"
# The second address of O1 holds the typed street; every other value, every
# point and the number of records are as they were.
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the addresses do not hold the one typed street, or other values changed"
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
# OwnerId, Street and the point of each record; Pine 5 is the third.
expected = list(before)
expected[3 * 2 + 1] = "Birch 9"
ok = len(after) == len(expected) and all(
    a == e if isinstance(e, str) else abs(a[0] - e[0]) <= 0.0005 and abs(a[1] - e[1]) <= 0.0005
    for a, e in zip(after, expected))
if not ok:
    print(expected, after, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

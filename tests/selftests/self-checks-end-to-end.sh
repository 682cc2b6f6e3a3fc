#!/usr/bin/env bash
# Every row of the unit-test panel in the running program, in a real X
# server, with the drive relay setting pointed at a loopback stand-in that
# keeps what is uploaded: Software, Unit tests, then each of the fifteen rows
# (the list dragged to its end for the last five), each answered by an
# information card (outlined icon, the row's label as its second line) and
# not by an error card. The drive rows upload the sample layer of the working
# folder, which the relay must then hold byte for byte. Afterwards, with the
# developer menu, the test panel's five loading buttons read the samples
# beside the program without an error card. Nothing the checks write stays
# in the data root.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs curl
xvfb_start
export RAVOLIN_DEVELOPER_MENU=1

$python "$source_dir/tests/support/fake_drive_relay.py" > "$scratch/port.txt" &
relay_pid=$!
on_exit "kill $relay_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the relay did not start"; exit 1; }
relay="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() { curl -s -f "$relay$1" ${2:+--data-binary "$2"}; }
control /control/keep '{"on":true}' > /dev/null || fail "the relay does not keep uploads"

# The working folder is the data root on a first start: the drive tokens and
# the sample layer of the sample project go there.
root=${RAVOLIN_DATA_ROOT%/}
mkdir -p "$root/SampleProject"
cp "$source_dir/Userdir/SampleProject/osm_places_free.map" "$source_dir/Userdir/SampleProject/osm_places_free.tab" \
  "$root/SampleProject/"
printf 'G-0' > "$root/rv-google-drive-api.json"
printf 'A-0' > "$root/rv-dropbox-api.txt"
printf 'Begin Settings\n\tDriveRelayUrl=%s/hu/api/\n\tDriveTestFolder=SelfCheckFolder\nEnd\n' "$relay" \
  > "$root/Ravolin.settings"

app_start "$program"
app_window
app_wait_settings
window_still
# What the program itself makes while it starts (its log, the start-up
# file check's scratch file, data folders) is left out of the comparison.
listing() { ls -A "$root" | grep -Ev '^(rvLog.txt|unitTest.dat|ForestryData)$' | sort; }
listing > "$scratch/before.txt"

# Dark pixels of the card's icon and of its second line, and the digest of
# that line, in the default window.
card_state() {
  xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null || return 1
  $python - "$scratch/card.xwd" "$xwd_py" <<'PY'
import hashlib, os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
def dark(x0, x1, y0, y1):
    return [(x, y) for x in range(x0, x1) for y in range(y0, y1) if sum(pixel(img, x, y)) < 200]
icon, line = dark(400, 432, 80, 112), dark(435, 640, 114, 132)
print(len(icon), len(line), hashlib.md5(repr(line).encode()).hexdigest())
PY
}
last=none
succeeded() {
  read -r icon line digest < <(card_state) || return 1
  [ "$digest" != "$last" ] && [ "$icon" -gt 20 ] && [ "$icon" -lt 400 ] && [ "$line" -gt 20 ]
}
run_row() {
  tap 140 "$2"
  until_done succeeded || { fail "$1 did not report success"; shot "failed-$1"; return; }
  read -r _ _ last < <(card_state)
}

# Menu entries are 70 pixels high under the header: Software is the eighth;
# its panel's "Unit tests" row the fifth under its header.
# The start-up load drops presses while it runs: each is repeated until the
# left panel changes.
press_until_page 140 525 || fail "Software did not open its panel"
window_still
press_until_page 140 385 || fail "Unit tests did not open the list"
window_still
y=105
for row in General File Table MapTab ShpDbf MifMid Dxf Txt Crd Bna; do
  run_row "$row" $y
  y=$((y + 70))
done
# Dragged up, the list stops at its end with "Pdf test" the fourth row from
# the bottom.
act_and_wait "the list did not scroll" xdotool mousemove --window "$window" 140 800 mousedown 1 \
  mousemove --window "$window" 140 500 mousemove --window "$window" 140 200 mouseup 1
window_still
y=545
for row in Png Pdf JpegEncoder GoogleDrive Dropbox; do
  run_row "$row" $y
  y=$((y + 70))
done

# The relay holds the sample pack as it is on disk, uploaded by both drives.
uploads=$(control /control/uploads)
for member in osm_places_free.map osm_places_free.tab; do
  sum=$(sha256sum "$root/SampleProject/$member" | cut -d' ' -f1)
  grep -q "^$member [0-9]* $sum " <<< "$uploads" || fail "$member did not arrive whole"
done
control /control/requests | grep -q "parents=SelfCheckFolder" || fail "the Google Drive folder setting was not used"
[ "$(control /control/requests | grep -c 'action=get')" -eq 6 ] || fail "the pack downloads were not all made"

# The developer test panel from the menu ("Test", the tenth entry): its
# loading rows read the samples beside the program; a failed load would put
# up an error card (filled icon), which must not appear.
act_and_wait "the unit-test panel did not close" tap 140 35
act_and_wait "the software panel did not close" tap 140 35
act_and_wait "Test did not open its panel" tap 140 735
window_still
error_card() {
  read -r icon line _ < <(card_state) || return 1
  [ "$icon" -ge 400 ]
}
# Dragged to its end, the panel shows the loading rows at these heights.
act_and_wait "the test panel did not scroll" xdotool mousemove --window "$window" 140 800 mousedown 1 \
  mousemove --window "$window" 140 500 mousemove --window "$window" 140 200 mouseup 1
window_still
for row in "Map+Tab 335" "Shp+Dbf 475" "Dxf 545" "Mif+Mid 685" "Text 755"; do
  set -- $row
  tap 140 "$2"
  window_still
  error_card && fail "$1 loading test put up an error"
done
shot testpanel
kill -0 "$app_pid" 2> /dev/null || fail "the program ended during the checks"
app_stop
listing > "$scratch/after.txt"
diff "$scratch/before.txt" "$scratch/after.txt" > "$scratch/left.txt" \
  || { fail "the checks changed the data root"; cat "$scratch/left.txt"; }
[ -e "$root/unitTest.dat" ] && fail "the start-up check left its file"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

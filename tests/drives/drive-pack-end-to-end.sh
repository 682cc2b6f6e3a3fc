#!/usr/bin/env bash
# A shapefile with its companions from OneDrive into the open project, in
# the running program: the menu's "Layers", its "File" selector, up to the
# data sources, "One Drive" (whose first listing is cut short and said on a
# card with the byte where it stopped; a stand-in relay on the loopback address holds
# an ogr2ogr-made shapefile with .shx, .dbf, .prj and .cpg, and a stored
# token), then a press on the shapefile's row. Every member lands in the
# project folder byte for byte (find), and ogrinfo reads the layer.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide and a row 70 pixels high.
set -u
program=$1
source_dir=$2
source "$source_dir/tests/support/xvfb_common.sh"
needs ogr2ogr ogrinfo base64
xvfb_start

$python "$source_dir/tests/support/fake_drive_relay.py" > "$scratch/port.txt" &
relay_pid=$!
on_exit "kill $relay_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the relay did not start"; exit 1; }
relay="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
# A control request to the relay: the body from stdin (POST), none (GET).
control() {
  $python -c 'import sys, urllib.request
data = sys.stdin.buffer.read() if sys.argv[2] == "post" else None
sys.stdout.write(urllib.request.urlopen(sys.argv[1], data, timeout=60).read().decode())' "$relay$1" "${2:-post}"
}

mkdir -p "$scratch/remote"
cat > "$scratch/roads.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"út 1"},"geometry":{"type":"LineString","coordinates":[[19.05,47.5],[19.06,47.51]]}},
{"type":"Feature","properties":{"name":"út 2"},"geometry":{"type":"LineString","coordinates":[[19.07,47.5],[19.08,47.52]]}}
]}
JSON
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=UTF-8 "$scratch/remote/roads.shp" "$scratch/roads.json" \
  || { echo "FAIL: ogr2ogr"; exit 1; }
members="roads.cpg roads.dbf roads.prj roads.shp roads.shx"
items=
for m in $members; do
  [ -f "$scratch/remote/$m" ] || { echo "FAIL: ogr2ogr made no $m"; exit 1; }
  printf '{"id":"ID-%s","base64":"%s"}' "$m" "$(base64 -w0 "$scratch/remote/$m")" | control /control/file \
    > /dev/null || fail "the file $m"
  items="$items${items:+,}[\"ID-$m\",\"file\",\"2024-01-02 03:04:05Z\",\"$(stat -c %s "$scratch/remote/$m")\",\"$m\"]"
done
echo "{\"path\":\"\",\"items\":[$items]}" | control /control/items > /dev/null || fail "the listing"

mkdir -p "$RAVOLIN_DATA_ROOT"
printf 'Begin Settings\n\tDriveRelayUrl=%s/hu/api/\nEnd\n' "$relay" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
# A token from an earlier sign-in (a plain one is taken as it stands).
printf 'R-stored' > "$RAVOLIN_DATA_ROOT/rv-one-drive-api.txt"
project="$RAVOLIN_DATA_ROOT/SampleProject"
app_start "$program"
app_window
app_wait_settings
[ -d "$project" ] || fail "no sample project"

press_until_page 140 175 || fail "Layers entry"
# The selector starts in the project folder: up once for each part of its
# path, and once more to the data sources.
step "105,825,File"
ups=$(( $(echo "$project" | tr '/' '\n' | grep -c .) + 1 ))
for _ in $(seq $ups); do step "140,105,one folder up"; done
# Each tap waits for the row it reads to be drawn: on a loaded machine a
# still window may only mean the program has not drawn yet.
row_of() {
  local at= label=$1
  until_done eval 'at=$(label_place "$label" 0 70 280 790)' || return 1
  echo "${at#* }"
}
row=$(row_of "One Drive") || fail "no One Drive among the data sources"
# The first listing answer is cut short: the card names the drive, the
# request and the byte where the answer stopped, as python counts it.
cut='{"success":"true","content":[["ID-roads.shp","file","2024-01-02'
printf '{"path":"one_drive","bodies":[%s]}' "$($python -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$cut")" \
  | control /control/replies > /dev/null || fail "the cut listing"
size=$($python -c 'import sys; print(len(sys.argv[1].encode()))' "$cut")
# The listing runs off the interface thread and its failure keeps the
# sources' rows: the tap changes the card area, not the left panel.
xdotool mousemove --window "$window" 140 "${row:-175}" click 1
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 300 75 1040 150 | tr -d ' \n'; }
# The whole sentence is waited for: one stray read is looked at again.
until_done eval 'text=$(card_text cut-card); case "$text" in *OneDrivefilelist*cutshortordamagedatbyte${size}of${size}*) true ;; *) false ;; esac' \
  || fail "no card names the OneDrive file list and the byte $size where it stopped: $text"
# A tap on the card puts it away (warning_card.py sees none).
card_gone() { shot card && [ "$($python "$(dirname "$xwd_py")/warning_card.py" "$scratch/card.xwd" | cut -d' ' -f1)" = none ]; }
xdotool mousemove --window "$window" 670 100 click 1
until_done card_gone || fail "the card stayed"
# The failed listing left the sources listed: "One Drive" again, and the
# second listing is whole.
row=$(row_of "One Drive") || fail "the sources are not listed after the failed listing"
step "140,${row:-175},One Drive listed"
# The shapefile is the folder's one layer row: a press on its name fetches it.
row=$(row_of roads.shp) || fail "One Drive lists no roads.shp"
step "100,${row:-175},the shapefile fetched,window"
arrived() {
  for m in $members; do cmp -s "$scratch/remote/$m" "$project/$m" || return 1; done
}
until_done arrived || fail "the members did not arrive: $(ls "$project")"
found=$(cd "$project" && find . -maxdepth 1 -name 'roads*' -type f | sort | tr '\n' ' ')
[ "$found" = "./roads.cpg ./roads.dbf ./roads.prj ./roads.shp ./roads.shx " ] \
  || fail "the project folder holds: $found"
# Nothing landed anywhere else under the data root.
strays=$(find "$RAVOLIN_DATA_ROOT" -name 'roads*' -not -path "$project/*" | tr '\n' ' ')
[ -z "$strays" ] || fail "members outside the project: $strays"
info=$(ogrinfo -ro -al "$project/roads.shp" 2>&1)
echo "$info" | grep -q "Feature Count: 2" || fail "ogrinfo: $info"
echo "$info" | grep -q "name (String) = út 2" || fail "the second record: $info"
requests=$(control /control/requests get < /dev/null)
echo "$requests" | grep -q "token=R-stored" || fail "the stored token was not used: $requests"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

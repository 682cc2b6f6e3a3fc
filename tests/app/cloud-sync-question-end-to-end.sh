#!/usr/bin/env bash
# The synchronisation question after a reload, in the running program against
# the fake cloud service on the loopback address. The sample project is a
# cloud project whose point layer "Trees" (system fields by ogr2ogr) links to
# a remote folder served by python3 -m http.server. The remote copy of the
# layer holds two records this device has not sent: the first tree changed
# ("U") and a new tree ("I"). Cloud, File sync downloads it; the reload
# question's OK reloads the map, which counts the pending records and asks
# "Uploading 2 record(s) from 1 layer(s)?"; "Yes" sends them: the service
# receives one commit with the update and the insert and stores both, and
# the layer file read back by ogrinfo holds them, marked sent.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
xvfb_start

cloud_fake_start

# The remote folder's web server.
remote=$scratch/remote
mkdir -p "$remote"
$python -u -m http.server 0 --bind 127.0.0.1 --directory "$remote" > "$scratch/http.txt" 2>&1 &
http_pid=$!
on_exit "kill $http_pid 2> /dev/null"
until_done grep -q "port" "$scratch/http.txt" || { echo "FAIL: the web server did not start"; exit 1; }
http_port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$scratch/http.txt" | head -n1)

# The cloud copy of the sample project, every tree sent ("O"), its layer
# linked to the remote folder.
cloud_sample_project "RemoteFolderLink=http://127.0.0.1:$http_port/"
grep -q RemoteFolderLink "$project/SampleProject.rvp" || fail "the link was not written"

# The remote copy: the first tree a birch not sent yet, and a new rowan.
ogr2ogr -f "ESRI Shapefile" "$remote/Trees.shp" "$layer" -dialect sqlite \
  -sql "SELECT geometry, CASE WHEN RVID = 'T1' THEN 'Birch' ELSE Species END AS Species, Height, RVID, RVCREATE,
        RVTERM, CASE WHEN RVID = 'T1' THEN 'U' ELSE RVACTION END AS RVACTION, RVUSER, RVOWNER FROM Trees" \
  || fail "ogr2ogr remote"
printf 'Species,Height,RVID,RVCREATE,RVTERM,RVACTION,RVUSER,RVOWNER,WKT\nRowan,7.5,NEW1,,,I,anna,anna,POINT (547060 5264290)\n' \
  > "$scratch/new.csv"
ogr2ogr -append "$remote/Trees.shp" "$scratch/new.csv" -nln Trees -oo GEOM_POSSIBLE_NAMES=WKT \
  -oo KEEP_GEOM_COLUMNS=NO || fail "ogr2ogr append"
touch -d "+1 hour" "$remote"/Trees.*
for f in "$remote"/Trees.*; do
  stat -c '%n %s %y' "$f" | sed "s|^$remote/||"
done > "$scratch/catalog.txt"
mv "$scratch/catalog.txt" "$remote/catalog.txt"
count() { ogrinfo -ro -so -al "$1" | sed -n 's/^Feature Count: //p'; }
trees=$(count "$layer")

cloud_default_window=1 cloud_settings
refresh_times > "$scratch/times.txt"
app_start "$program"
app_window
cancel_media_question
# The start-up refresh has nothing to send; it ends by saving the project.
until_done moved || fail "the start-up refresh did not run"
[ "$(commits)" = "0" ] || fail "something was sent at start"
window_still

press_until_page 140 245 || fail "the Cloud entry did not open its page"
window_still
act_and_wait "the File sync tab" tap 175 105
# The catalogue is fetched off the interface thread: the list and its
# buttons come later, and a still window is no proof that they have.
wait_for_screen '*Selectall*' --invert 0 720 280 770 || fail "the File sync tab lists nothing to select: $screen_read"
window_still
shot before
tap 140 745
wait_for_screen '*Deselectall*' --invert 0 720 280 770 || fail "Select all did not tick the files: $screen_read"
act_and_wait "Synchronize files" tap 140 815
same() {
  local f
  for f in "$remote"/Trees.*; do cmp -s "$f" "$project/$(basename "$f")" || return 1; done
}
until_done same || fail "the layer's files were not downloaded"
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
# A pop-up dims the window around it.
dimmed() {
  shot look
  $python - "$scratch/before.xwd" "$scratch/look.xwd" "$xwd_py" $((w / 2 + 250)) $((h / 2 + 200)) <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load, pixel
x, y = int(sys.argv[4]), int(sys.argv[5])
sys.exit(0 if sum(pixel(load(sys.argv[2]), x, y)) < sum(pixel(load(sys.argv[1]), x, y)) - 60 else 1)
PY
}
until_done dimmed || fail "no reload question"
shot reload
act_and_wait "OK of the reload question" tap $((w / 2 - 90)) $((h / 2 + 30))
# The reload, then the synchronisation question: a pop-up whose header
# spans 390..950 across, in the reload question's header colour.
asked() {
  shot look
  $python - "$scratch/reload.xwd" "$scratch/look.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load, pixel
header = pixel(load(sys.argv[1]), 540, 360)
look = load(sys.argv[2])
sys.exit(0 if pixel(look, 400, 265) == header and pixel(look, 940, 300) == header else 1)
PY
}
until_done asked || fail "no synchronisation question"
window_still
[ "$(commits)" = "0" ] || fail "something was sent before the question was answered"
# "Yes" is the right half of the question's button row.
act_and_wait "Yes" tap 810 360
until_done sent || fail "Yes sent nothing to the service"
# One commit: the first tree's update and the new tree's insert.
control /control/bodies | jq -r '[.[] | select(.path == "cloud/commit_data") | .body | fromjson | .data]' \
  > "$scratch/commits.json"
[ "$(jq 'length' "$scratch/commits.json")" = "1" ] || fail "not one commit: $(cat "$scratch/commits.json")"
[ "$(jq -c '[(.[0].update | keys), (.[0].insert | keys), (.[0].delete | keys)]' "$scratch/commits.json")" \
  = '[["T1"],["NEW1"],[]]' ] || fail "the commit is not T1's update and NEW1's insert: $(cat "$scratch/commits.json")"
jq -e '(.[0].update.T1[0] | contains("Birch")) and (.[0].insert.NEW1[0] | contains("Rowan"))' "$scratch/commits.json" \
  > /dev/null || fail "the commit does not carry the records' values"
control "/control/store?project=P1&layer=LT" > "$scratch/store.json"
jq -e '(.T1.action == "U") and (.T1.values | contains("Birch")) and (.NEW1.action == "I")
  and (.NEW1.values | contains("Rowan"))' "$scratch/store.json" > /dev/null \
  || fail "the service does not hold both records: $(cat "$scratch/store.json")"
# The layer file: every record marked sent, the birch and the rowan in it.
settled() {
  ogrinfo -ro -al -q "$layer" > "$scratch/after.txt" 2> /dev/null || return 1
  [ "$(grep -c "RVACTION (String) = O" "$scratch/after.txt")" = $((trees + 1)) ] \
    && ! grep "RVACTION (String) = " "$scratch/after.txt" | grep -vq " = O$"
}
until_done settled || fail "the layer file does not mark all $((trees + 1)) records sent"
$python - "$scratch/after.txt" <<'PY' || fail "the layer file does not hold the sent records"
import re, sys
records, current = {}, {}
for line in open(sys.argv[1]):
    m = re.match(r"  (\w+) \(\w+\) = (.*)$", line)
    if m:
        current[m.group(1)] = m.group(2)
        if m.group(1) == "RVOWNER":
            records[current.get("RVID")] = dict(current)
            current = {}
ok = records.get("T1", {}).get("Species") == "Birch" and records.get("NEW1", {}).get("Species") == "Rowan" \
    and abs(float(records.get("NEW1", {}).get("Height", "0")) - 7.5) < 1e-9
if not ok:
    print(records.get("T1"), records.get("NEW1"), file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ -n "${RAVOLIN_KEEP_SHOTS:-}" ] && cp "$scratch"/*.xwd "$RAVOLIN_KEEP_SHOTS/"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 20 "$RAVOLIN_DATA_ROOT/rvCloudLog.txt" 2> /dev/null; }
app_stop
exit $status

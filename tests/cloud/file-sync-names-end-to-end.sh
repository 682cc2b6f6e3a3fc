#!/usr/bin/env bash
# File sync finds the layer's files by their exact names first. The sample
# cloud project's Trees links to a remote folder (python3 -m http.server)
# whose catalogue lists newer copies: "Trees.shp" and a broken "TREES.SHP"
# beside it, and "TREES.dbf" and "TREES.shx" alone. Cloud, File sync, Select
# all, Synchronize files: the exact "Trees.shp" comes, "TREES.SHP" is never
# asked for, and the two matched by letter case alone replace Trees.dbf and
# Trees.shx (cmp) instead of landing beside them; after the reload the same
# steps ask for nothing more. The window opens at 1340x860, a row 70 px.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
xvfb_start
cloud_fake_start
remote=$scratch/remote
mkdir -p "$remote"
$python -u -m http.server 0 --bind 127.0.0.1 --directory "$remote" > "$scratch/http.txt" 2>&1 &
http_pid=$!
on_exit "kill $http_pid 2> /dev/null"
until_done grep -q "port" "$scratch/http.txt" || { echo "FAIL: the web server did not start"; exit 1; }
http_port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$scratch/http.txt" | head -n1)
cloud_sample_project "RemoteFolderLink=http://127.0.0.1:$http_port/"
cloud_default_window=1 cloud_settings

# The remote copy: every tree sent, the first one a birch.
ogr2ogr -f "ESRI Shapefile" "$scratch/new.shp" "$layer" -dialect sqlite \
  -sql "SELECT geometry, CASE WHEN RVID = 'T1' THEN 'Birch' ELSE Species END AS Species, Height, RVID, RVCREATE,
        RVTERM, RVACTION, RVUSER, RVOWNER FROM Trees" || fail "ogr2ogr remote"
cp "$scratch/new.shp" "$remote/Trees.shp"
cp "$scratch/new.dbf" "$remote/TREES.dbf"
cp "$scratch/new.shx" "$remote/TREES.shx"
printf 'not a shape file' > "$remote/TREES.SHP"

# The catalogue, once the start-up sync has saved the layer: the remote
# files newer than the layer's, older than their download.
catalogue() {
  touch "$remote"/*
  for f in Trees.shp TREES.SHP TREES.dbf TREES.shx; do
    stat -c '%n %s %y' "$remote/$f" | sed "s|^$remote/||"
  done > "$scratch/catalog.txt"
  mv "$scratch/catalog.txt" "$remote/catalog.txt"
}
asked() { grep -c "\"GET /$1 " "$scratch/http.txt"; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
synchronize() {
  press_until_page 140 245 || fail "the Cloud entry did not open its page"
  window_still
  act_and_wait "the File sync tab" click 175 105
  window_still
  click 140 745
  window_still
  click 140 815
}
app_start "$program"
app_window
cancel_media_question
window_still
shot before
catalogue
synchronize
same() {
  cmp -s "$remote/Trees.shp" "$project/Trees.shp" && cmp -s "$remote/TREES.dbf" "$project/Trees.dbf" \
    && cmp -s "$remote/TREES.shx" "$project/Trees.shx"
}
until_done same || fail "the layer's files were not replaced: $(ls "$project" | grep -i trees | paste -sd' ')"
[ "$(asked TREES.SHP)" = 0 ] || fail "the other spelling of the exact file was fetched"
[ -z "$(ls "$project" | grep '^TREES')" ] || fail "files landed beside the layer's: $(ls "$project" | grep -i trees)"
# The reload question dims the window around it; its OK reloads the map.
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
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
act_and_wait "OK of the reload question" click $((w / 2 - 90)) $((h / 2 + 30))
window_still
ogrinfo -ro -al -q "$layer" | grep -q "Species (String) = Birch" || fail "the layer file is not the remote copy"
# Nothing is offered again: the same steps fetch no layer file.
fetched=$(( $(asked Trees.shp) + $(asked TREES.dbf) + $(asked TREES.shx) ))
synchronize
window_still
catalogues=$(asked catalog.txt)
until_done eval '[ "$(asked catalog.txt)" -ge 2 ]' || fail "the second file sync read no catalogue"
window_still
[ $(( $(asked Trees.shp) + $(asked TREES.dbf) + $(asked TREES.shx) )) = "$fetched" ] \
  || fail "the files were offered again: $(grep -o "GET [^ ]*" "$scratch/http.txt" | paste -sd" ")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

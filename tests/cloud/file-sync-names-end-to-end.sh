#!/usr/bin/env bash
# File sync finds the layer's files by their exact names first. The remote
# folder (python3 -m http.server) is typed into the Trees layer's panel of
# the sample cloud project, which is saved at once: killed (SIGKILL) then,
# the project file (python) holds it, and the sync runs after a restart. Its
# catalogue lists newer copies: "Trees.shp" and a broken "TREES.SHP"
# beside it, and "TREES.dbf" and "TREES.shx" alone, all an hour ahead of
# the device's clock. Cloud, File sync: the boxes are drawn empty and
# Synchronize files says nothing is selected (tesseract); Select all ticks
# them, and Synchronize files: the exact "Trees.shp" comes, "TREES.SHP" is
# never asked for, and the two matched by letter case alone replace Trees.dbf and
# Trees.shx (cmp) instead of landing beside them. After the reload the
# layer's panel still shows the typed folder (tesseract), the same steps
# read its catalogue and fetch nothing more, and Exit saves the folder into
# the project file. Each tap waits for the text (tesseract) of what the one
# before it opened. The window opens at 1340x860, a row 70 px.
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
cloud_sample_project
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
# files an hour ahead of the device's clock, so newer than any download.
catalogue() {
  touch -d '+1 hour' "$remote"/*
  for f in Trees.shp TREES.SHP TREES.dbf TREES.shx; do
    stat -c '%n %s %y' "$remote/$f" | sed "s|^$remote/||"
  done > "$scratch/catalog.txt"
  mv "$scratch/catalog.txt" "$remote/catalog.txt"
}
asked() { grep -c "\"GET /$1 " "$scratch/http.txt"; }
# The check boxes of the list's three rows, "x" ticked, "o" empty: dark
# pixels inside the box at the row's right end.
boxes() {
  shot boxes
  $python - "$scratch/boxes.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
marks = ""
for top in (140, 210, 280):
    dark = sum(1 for y in range(top + 16, top + 36) for x in range(246, 267) if sum(pixel(img, x, y)) < 300)
    marks += "x" if dark > 10 else "o"
print(marks)
PY
}
# The message card's lines, centred under the top bar.
message() {
  shot message
  $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/message.xwd" 392 72 950 136
}
fetched_count() { echo $(( $(asked Trees.shp) + $(asked TREES.dbf) + $(asked TREES.shx) )); }
# With "first" the list is judged before anything is ticked: its boxes are
# drawn empty, and Synchronize files then says so and fetches nothing.
synchronize() {
  press_until_page 140 245 || fail "the Cloud entry did not open its page"
  wait_for_screen '*User*Password*' 0 140 280 300 || fail "the Cloud page shows no account: $screen_read"
  tap 175 105
  if [ "${1:-}" = first ]; then
    wait_for_screen '*Trees(.shp)*' 0 140 280 210 || fail "the File sync tab lists no Trees.shp: $screen_read"
    [ "$(boxes)" = ooo ] || fail "before Select all the boxes show: $(boxes)"
    tap 140 815
    until_done eval 'message | grep -qi "no file is selected"' || fail "nothing ticked, the sync said: $(message)"
    message | grep -qi "not successful" && fail "nothing ticked was called a failure"
    [ "$(fetched_count)" = 0 ] || fail "files were fetched with nothing ticked"
  else
    # The list is empty then: the tab is known by its own row of tabs.
    wait_for_screen '*Access*Storage*Send*' --invert 0 70 280 140 || fail "no File sync tab: $screen_read"
  fi
  tap 140 745
  if [ "${1:-}" = first ]; then
    wait_for_screen '*Deselectall*' --invert 0 720 280 770 || fail "Select all did not turn into Deselect all: $screen_read"
    [ "$(boxes)" = xxx ] || fail "after Select all the boxes show: $(boxes)"
  fi
  tap 140 815
}
# The Trees layer's panel, scrolled to its remote folder's row by two drags
# of 400 px; $row_y is the row's middle.
# The middle of the remote folder's row: its label heads the row, the folder
# stands below it.
find_row() {
  shot row
  local at
  at=$($python "$(dirname "$xwd_py")/screen_text.py" --find "Remote folder" "$scratch/row.xwd" 0 140 280 840) || return 1
  echo $((${at#* } + 23))
}
link_row() {
  press_until_page 140 175 || fail "the Layers entry did not open its page"
  wait_for_screen '*Trees*' 0 70 280 140 || fail "the layer list shows no Trees: $screen_read"
  tap 100 105
  wait_for_screen '*Visibility*Layername*' 0 140 280 280 || fail "the Trees panel did not open: $screen_read"
  local top before
  for _ in 1 2; do
    before=$(screen_words 0 140 280 420)
    xdotool mousemove --window "$window" 140 500 mousedown 1 mousemove --window "$window" 140 450 \
      mousemove --window "$window" 140 300 mousemove --window "$window" 140 150 \
      mousemove --window "$window" 140 100 mouseup 1
    until_done eval '[ "$(screen_words 0 140 280 420)" != "$before" ]' || fail "a drag did not scroll the panel"
  done
  # The same row in two looks in a row: the panel is no longer moving.
  row_y=
  until_done eval 'top=$(find_row) && [ "$top" = "$row_y" ] || { row_y=$top; false; }' \
    || { fail "no remote folder row"; return 1; }
}
# Back to the menu from the layer's panel.
menu_again() {
  tap 25 35
  wait_for_screen '*Trees*' 0 70 280 140 || fail "the panel's close did not show the layer list: $screen_read"
  tap 25 35
  wait_for_screen '*Projects*' --invert 0 70 280 140 || fail "the layer list's close did not show the menu: $screen_read"
}
folder="http://127.0.0.1:$http_port/"
# The project file holds the typed folder in the Trees layer's block.
folder_saved() {
  $python - "$project/SampleProject.rvp" "$folder" <<'PY'
import sys
# The layers' own lines, not those of the blocks inside them (fields).
layers, depth = [], 0
for line in open(sys.argv[1], encoding="utf-8-sig"):
    line = line.strip()
    if line.startswith("Begin "):
        depth += 1
        if depth == 2:
            layers.append({})
    elif line.startswith("End "):
        depth -= 1
    elif depth == 2 and "=" in line:
        key, _, value = line.partition("=")
        layers[-1][key] = value
trees = [l for l in layers if l.get("Name") == "Trees"]
sys.exit(not (len(trees) == 1 and trees[0].get("RemoteFolderLink") == sys.argv[2]))
PY
}
app_start "$program"
app_window
cancel_media_question
wait_for_screen '*Projects*' --invert 0 70 280 140 || fail "the main menu did not show: $screen_read"
shot before
link_row || { app_stop; exit 1; }
tap 140 "$row_y"
wait_for_screen '*Remotefolderlink*' --invert 280 80 1100 150 || fail "the row opened no editor: $screen_read"
xdotool type --window "$window" --delay 60 "$folder"
xdotool key --window "$window" Return
# The typed folder is saved at once: a kill loses nothing, and the run
# after it syncs with the folder read back from the project.
until_done folder_saved || fail "the typed folder was not saved into the project"
kill -KILL "$app_pid"
wait "$app_pid" 2> /dev/null
app_pid=
folder_saved || fail "after a kill the project holds no typed folder for Trees"
app_start "$program"
app_window
cancel_media_question
catalogue
synchronize first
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
tap $((w / 2 - 90)) $((h / 2 + 30))
until_done eval '! dimmed' || fail "OK did not close the reload question"
ogrinfo -ro -al -q "$layer" | grep -q "Species (String) = Birch" || fail "the layer file is not the remote copy"
# The reloaded layer shows the typed folder: a line that starts "http" with
# the folder's digits as typed (tesseract may read stray dots and spaces
# between them). Where the row stopped decides how its text meets the crop's
# edges, so the row is read in crops a little above and below too; one must
# match exactly. A crop may cut the label off, so any of its lines counts.
link_row
shows_folder() {
  local off line digits
  digits=$(printf '%s' "$folder" | tr -cd '0-9')
  : > "$scratch/row.txt"
  for off in 0 -12 12 -24 24; do
    $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/row.xwd" 0 $((row_y - 35 + off)) 280 $((row_y + 35 + off)) \
      > "$scratch/crop.txt"
    cat "$scratch/crop.txt" >> "$scratch/row.txt"
    while read -r line; do
      [[ $line == http* ]] && [ "$(printf '%s' "$line" | tr -cd '0-9')" = "$digits" ] && return 0
    done < "$scratch/crop.txt"
  done
  return 1
}
shows_folder || fail "after the reload the layer shows the folder as: $(grep . "$scratch/row.txt" | paste -sd'|')"
menu_again
# Nothing is offered again: the same steps fetch no layer file.
fetched=$(fetched_count)
synchronize
until_done eval '[ "$(asked catalog.txt)" -ge 2 ]' || fail "the second file sync read no catalogue"
# Nothing is listed then, so the taps start nothing: no event to wait for,
# the settle gives a fetch they started anyway the time to show.
window_still
[ "$(fetched_count)" = "$fetched" ] \
  || fail "the files were offered again: $(grep -o "GET [^ ]*" "$scratch/http.txt" | paste -sd" ")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
# Exit and its question's Exit save the project: the folder is in the
# Trees layer's block.
tap 25 35
wait_for_screen '*Projects*' --invert 0 70 280 140 || fail "the Cloud page's close did not show the menu: $screen_read"
tap 140 595
# Its question dims the window as the reload question does.
until_done dimmed || fail "the Exit entry asked nothing"
tap $((w / 2 - 90)) $((h / 2))
until_done eval '! kill -0 "$app_pid" 2> /dev/null' || fail "Exit did not end the program"
app_stop
folder_saved || fail "the saved project holds no typed folder for Trees"
exit $status


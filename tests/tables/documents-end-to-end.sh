#!/usr/bin/env bash
# A record's documents in the running program, in a real X server, on a copy
# of the sample project made a cloud project of the fake service (plain http
# on the loopback address): its Trees layer has the system fields and a
# Document field "Docs", and media upload is on. The developer menu's "Open
# Record" opens tree 0; its Docs row opens the document panel; "Browse"
# picks p1.jpg of the project folder, the panel's save and the record's save
# commit it: the photo goes to the fake first (re-encoded into
# Media/Shared/, the stored bytes compared with cmp), then ogrinfo reads the
# new list in the layer file. The row opens the photo (a recording xdg-open);
# once the local copy is gone, the row downloads it from the fake again
# (cmp). "Capture" without a camera says so (box 103) and adds nothing.
# The window is 1000x900, where the base unit is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr curl jq convert cmp
xvfb_start
export RAVOLIN_DEVELOPER_MENU=1

# The fake service.
$python "$source_dir/tests/support/fake_cloud_server.py" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || fail "the fake service did not start"
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() { curl -s -f "$fake$1" ${2:+-F "data=$2"}; }

# The opener: records what it is asked to open.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s/opened.txt"\n' "$scratch" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH"

project="$RAVOLIN_DATA_ROOT/SampleProject"
sample_project "$project"
rm "$project"/Trees.*
ogr2ogr -f "ESRI Shapefile" "$project/Trees.shp" "$source_dir/Userdir/SampleProject/Trees.shp" -dialect sqlite \
  -sql "SELECT *, '' AS Docs, 'T' || rowid AS RVID, '' AS RVCREATE, '' AS RVTERM, 'O' AS RVACTION,
        'anna' AS RVUSER, 'anna' AS RVOWNER FROM Trees" || fail "ogr2ogr"
$python - "$project/SampleProject.rvp" <<'PY'
import sys
path = sys.argv[1]
lines = open(path, encoding="utf-8-sig").read().replace("\r", "").split("\n")
out = []
in_trees = False
for k, line in enumerate(lines):
    if in_trees and line.strip() == "End VectorShp":
        fields = [("Docs", "Document", 200, 0, ""), ("Species", "String", 80, 0, ""),
                  ("Height", "Real", 24, 15, ""), ("RVID", "String", 80, 0, "GUID"),
                  ("RVCREATE", "String", 80, 0, "Now"), ("RVTERM", "String", 80, 0, ""),
                  ("RVACTION", "String", 80, 0, "O"), ("RVUSER", "String", 80, 0, "Username"),
                  ("RVOWNER", "String", 80, 0, "Username")]
        for name, kind, width, decimals, default in fields:
            out += ["\t\tBegin Field", "\t\t\tName=" + name, "\t\t\tType=" + kind,
                    "\t\t\tWidth=%d" % width, "\t\t\tDecimals=%d" % decimals]
            if default:
                out += ["\t\t\tDefault=" + default, "\t\t\tHidden=1"]
            out += ["\t\tEnd Field"]
        in_trees = False
    out.append(line)
    if k == 0:
        out += ["\tID=P1", "\tLastRefreshTime=64000000000"]
    if line.strip() == "Name=Trees":
        out += ["\t\tID=LT", "\t\tLastRefreshTime=64000000000"]
        in_trees = True
open(path, "w", encoding="utf-8").write("\n".join(out))
PY
jq -Rs '{id: "P1", name: "SampleProject", owner: "anna", text: .}' "$project/SampleProject.rvp" > "$scratch/project.json"
control /control/project_put "<$scratch/project.json" > /dev/null || fail "project seed"
convert -size 1600x1000 radial-gradient:yellow-navy "$project/p1.jpg" || fail "the photo"

window_place 1000 900
printf 'Begin Settings\n\tCloud user name=anna\n\tCloudBaseUrl=%s/en/api/\n\tLastProject=%s\n\tSyncMedia=1\nEnd\n' \
  "$fake" "$project/SampleProject.rvp" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
times() { grep "LastRefreshTime=" "$project/SampleProject.rvp" | tr -d '\r'; }
times > "$scratch/times.txt"
moved() { ! times | cmp -s - "$scratch/times.txt"; }
app_start "$program"
app_window
cancel_media_question
# The start-up refresh of the cloud project ends with the project saved.
until_done moved || fail "the start-up refresh did not end"
window_still

layer="$project/Trees.shp"
docs() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -m1 "Docs (String) = " | sed 's/.* = //'; }

# "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
click "the test panel" 140 735
click "the record list" 140 660
# Docs is the list's first row; its panel pops up over the map.
click "the document panel" 860 110
click "Browse" 394 275
# The selector lists p1.jpg of the project folder: tick it, then its save.
click "the p1.jpg tick" 684 335
click "the selector's save" 680 195
click "the panel's save" 680 195
# The record's save uploads the photo first, then commits the new list. A
# save while the start-up synchronisation still runs is refused: pressed
# again after 5 s without the list.
uploaded() { docs | grep -Eq '^Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\.jpg$'; }
# The record's list is open while its Species row is white under (900, 180).
list_open() {
  xwd -id "$window" -silent > "$scratch/list.xwd" 2> /dev/null \
    && $python - "$xwd_py" "$scratch/list.xwd" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import xwd
sys.exit(0 if xwd.pixel(xwd.load(sys.argv[2]), 900, 180) == (255, 255, 255) else 1)
PY
}
save_until_uploaded() {
  local end=$((SECONDS + e2e_wait)) again
  while [ $SECONDS -lt $end ]; do
    list_open && xdotool mousemove --window "$window" 970 35 click 1
    again=$((SECONDS + 5))
    while [ $SECONDS -lt $again ]; do
      uploaded && return 0
      sleep 0.1
    done
  done
  return 1
}
if ! save_until_uploaded; then
  fail "the layer file does not hold the uploaded photo's entry: '$(docs)'"
  tail -n 20 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null
fi
window_still
entry=$(docs)
guid=$(basename "$entry" .jpg)
control "/control/media?project=P1&layer=LT&guid=$guid&extension=.jpg" > "$scratch/stored.jpg" \
  || fail "the fake holds no $guid.jpg"
cmp -s "$scratch/stored.jpg" "$project/$entry" || fail "the fake's copy is not the shared photo"
[ "$(identify -format '%w' "$project/$entry" 2> /dev/null)" = "1024" ] || fail "the shared photo is not 1024 wide"

# The row opens the photo; gone locally, the row fetches it first. The
# committed record's list has closed: "Open Record" opens it again.
click "the record list again" 140 660
click "the document panel again" 860 110
xdotool mousemove --window "$window" 400 345 click 1
until_done test -s "$scratch/opened.txt" || fail "nothing was opened"
grep -qx "$project/$entry" "$scratch/opened.txt" || fail "opened: $(cat "$scratch/opened.txt" 2> /dev/null)"
click "the panel's cancel" 315 195
rm "$project/$entry"
click "the document panel, photo gone" 860 110
xdotool mousemove --window "$window" 400 345 click 1
until_done test -f "$project/$entry" || fail "the photo was not downloaded"
cmp -s "$scratch/stored.jpg" "$project/$entry" || fail "the downloaded photo is not the fake's"
until_done eval '[ "$(grep -cx "$project/$entry" "$scratch/opened.txt")" = 2 ]' || fail "the download was not opened"
window_still

# No camera here: box 103 (its text is the unit tests'), no photo, no entry.
before=$(docs)
click "Capture" 324 275
card() { xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null \
  && [ "$($python "$(dirname "$xwd_py")/warning_card.py" "$scratch/card.xwd" | cut -d' ' -f1)" = card ]; }
until_done card || fail "no message card after Capture"
[ -z "$(find "$project/Media" -name '*.jpg' ! -path '*/Shared/*' 2> /dev/null)" ] || fail "a photo was written"
[ "$(docs)" = "$before" ] || fail "the capture changed the list"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# Sharing a record's documents in the running program, in a real X server,
# against the fake service (plain http on the loopback address). The Trees
# layer of a cloud copy of the sample project has the system fields, RVID
# "T" and the row number, and a Document field "Docs" naming p1.jpg, p2.jpg
# and p3.jpg of the project folder; media sync is off, so the record's save
# keeps the names as they are. The developer menu's "Open Record" opens tree
# 0, its Docs row the document panel, whose share button renames each photo
# after the record and uploads it over one kept connection. The fake closes
# that connection after taking p2.jpg's bytes, before it answers: p2.jpg
# keeps its name and a warning card names it (tesseract), the other two are
# renamed. Share again sends p2.jpg alone. The fake took every step once
# (none of the dropped one again) and holds each photo once with the same
# size and SHA-256 as its renamed file; after the panel's and the record's
# save ogrinfo reads the three new names in the layer file.
# The window is 1000x900, where the base unit is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr curl jq convert sha256sum tesseract
xvfb_start
export RAVOLIN_DEVELOPER_MENU=1

$python "$source_dir/tests/support/fake_cloud_server.py" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || fail "the fake service did not start"
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() { curl -s -f "$fake$1" ${2:+-F "data=$2"}; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
sample_project "$project"
rm "$project"/Trees.*
ogr2ogr -f "ESRI Shapefile" "$project/Trees.shp" "$source_dir/Userdir/SampleProject/Trees.shp" -dialect sqlite \
  -sql "SELECT *, 'p1.jpg;p2.jpg;p3.jpg' AS Docs, 'T' || rowid AS RVID, '' AS RVCREATE, '' AS RVTERM, 'O' AS RVACTION,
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
for k in 1 2; do
  convert -size 400x300 radial-gradient:yellow-navy -rotate $((k * 30)) "$project/p$k.jpg" || fail "photo $k"
done
# The third goes up in two chunks, the second read while the first is sent.
convert -size 1600x1100 xc:gray +noise Random -quality 95 "$project/p3.jpg" || fail "photo 3"
[ "$(stat -c %s "$project/p3.jpg")" -gt 1048578 ] || fail "photo 3 fits one chunk"

window_place 1000 900
printf 'Begin Settings\n\tCloud user name=anna\n\tCloudBaseUrl=%s/en/api/\n\tLastProject=%s\n\tSyncMedia=0\nEnd\n' \
  "$fake" "$project/SampleProject.rvp" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
times() { grep "LastRefreshTime=" "$project/SampleProject.rvp" | tr -d '\r'; }
times > "$scratch/times.txt"
moved() { ! times | cmp -s - "$scratch/times.txt"; }
app_start "$program"
app_window
cancel_media_question
until_done moved || fail "the start-up refresh did not end"
window_still

layer="$project/Trees.shp"
docs() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -m1 "Docs (String) = " | sed 's/.* = //'; }

click "the test panel" 140 735
click "the record list" 140 660
click "the document panel" 860 110
# The photos as they were, by their sums: the renamed files must keep them.
declare -A sum_of
for k in 1 2 3; do sum_of[$(sha256sum "$project/p$k.jpg" | cut -d' ' -f1)]=p$k.jpg; done
# The second photo's bytes are taken, then the connection closes unanswered.
control /control/fault '{"path":"file_mainupload_test","mode":"drop","skip":1}' > /dev/null || fail "fault"
# The tool row: Capture, Browse, the address input, Remove, Share.
click "Share" 604 275
renamed() { [ "$(ls "$project" | grep -Ecx 'T0_[0-9]+\.jpg')" = "$1" ]; }
until_done renamed 2 || fail "two files did not take the record's name: $(ls "$project" | tr '\n' ' ')"
[ -e "$project/T0_1.jpg" ] && [ -e "$project/T0_2.jpg" ] && [ -e "$project/p2.jpg" ] \
  || fail "p1 and p3 were not renamed around p2: $(ls "$project" | tr '\n' ' ')"
[ ! -e "$project/p1.jpg" ] && [ ! -e "$project/p3.jpg" ] || fail "a shared photo kept its old name too"
# The warning card, centred under the top bar, waits for a press; its small
# second line may be read with a blank in it or the "p" as a digit.
card() {
  xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null \
    && screen=$($python "$(dirname "$xwd_py")/screen_text.py" "$scratch/card.xwd" 220 72 780 136 | tr -d ' ') \
    && case "$screen" in *rror*2.jp*) true ;; *) false ;; esac
}
screen=
until_done card || fail "no card names the photo not sent: '$screen'"
case "$screen" in *1.jp* | *3.jp*) fail "the card names a photo that was sent: '$screen'" ;; esac
click "the card" 500 100
click "Share again" 604 275
until_done renamed 3 || fail "p2.jpg was not shared again: $(ls "$project" | tr '\n' ' ')"
[ ! -e "$project/p2.jpg" ] || fail "p2.jpg is still there"
held() { [ "$(control /control/documents | jq -r 'length')" = 3 ]; }
until_done held || fail "the fake holds $(control /control/documents | jq -r 'length') documents, not 3"
# Every step once: the dropped one was never sent again on a fresh connection.
steps=$(control /control/steps | jq -r 'map(.[0] | ltrimstr("file_") | .[0:2]) | join(" ")')
[ "$steps" = "pr ma po pr ma pr ma ma po pr ma po" ] || fail "the steps the fake took: $steps"
for name in T0_1.jpg T0_2.jpg T0_3.jpg; do
  sum=$(sha256sum "$project/$name" | cut -d' ' -f1)
  [ -n "${sum_of[$sum]:-}" ] || fail "$name is none of the photos"
  [ "$(control /control/documents | jq -r --arg n "$name" '[.[] | select(.name == $n) | "\(.size) \(.sha256)"] | join(",")')" \
    = "$(stat -c %s "$project/$name") $sum" ] || fail "the fake does not hold $name once as it is on disk"
done
[ "${sum_of[$(sha256sum "$project/T0_3.jpg" | cut -d' ' -f1)]}" = p2.jpg ] || fail "T0_3.jpg is not p2.jpg"
rest=$(($(stat -c %s "$project/T0_2.jpg") - 1048578))
[ "$(control /control/documents | jq -r '.[] | select(.name == "T0_2.jpg") | .chunks | map(tostring) | join(",")')" \
  = "1048578,$rest" ] || fail "T0_2.jpg did not go up as its two chunks"
name="T0_1.jpg;T0_3.jpg;T0_2.jpg"
window_still
click "the panel's save" 680 195
# The record's list is open while its Species row is white under (900, 180);
# a save during the start-up synchronisation is refused: pressed again.
list_open() {
  xwd -id "$window" -silent > "$scratch/list.xwd" 2> /dev/null \
    && $python - "$xwd_py" "$scratch/list.xwd" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import xwd
sys.exit(0 if xwd.pixel(xwd.load(sys.argv[2]), 900, 180) == (255, 255, 255) else 1)
PY
}
saved() { [ "$(docs)" = "$name;" ] || [ "$(docs)" = "$name" ]; }
save_until_saved() {
  local end=$((SECONDS + e2e_wait)) again
  while [ $SECONDS -lt $end ]; do
    list_open && xdotool mousemove --window "$window" 970 35 click 1
    again=$((SECONDS + 5))
    while [ $SECONDS -lt $again ]; do
      saved && return 0
      sleep 0.1
    done
  done
  return 1
}
save_until_saved || fail "the layer file does not name $name: '$(docs)'"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# A media refresh killed in the middle sends each file once. The sample cloud
# project's Trees get a document field: the first tree names a.dat (1 MiB and
# 10 bytes, two chunks), the second b.dat. The program starts, the media
# question is answered OK, the stand-in holds the upload of a.dat's second
# chunk (its first one stored) and the program is killed (SIGKILL): the layer
# file (ogrinfo) still names both files as they were. After a restart and OK
# again, the layer file names two shared copies, and the service holds
# exactly two files for the layer, each equal to its source (cmp): the
# copy it began is sent again under the same name, never a second one.
# Media go only while the machine has a default route.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
$python "$(dirname "$xwd_py")/media_question.py" --route || { echo "no default route: media never go"; exit 0; }
xvfb_start
cloud_fake_start
cloud_sample_project
head -c $((1048576 + 10)) /dev/urandom > "$project/a.dat"
printf 'bytes of b' > "$project/b.dat"
# The document field: in the layer file and in the layer's block.
ogr2ogr -f "ESRI Shapefile" "$scratch/docs.shp" "$layer" -dialect sqlite \
  -sql "SELECT *, CASE rowid WHEN 0 THEN 'a.dat' WHEN 1 THEN 'b.dat' ELSE '' END AS Docs FROM Trees" \
  || fail "ogr2ogr docs"
for f in "$scratch"/docs.*; do cp "$f" "$project/Trees.${f##*.}"; done
$python - "$project/SampleProject.rvp" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
block = "\t\tBegin Field\n\t\t\tName=Docs\n\t\t\tType=Document\n\t\t\tWidth=254\n\t\t\tDecimals=0\n\t\tEnd Field\n"
at = text.index("\tEnd VectorShp")
open(path, "w", encoding="utf-8").write(text[:at] + block + text[at:])
PY
grep -q "Type=Document" "$project/SampleProject.rvp" || fail "the field block was not written"
jq -Rs '{id: "P1", name: "SampleProject", owner: "anna", text: .}' "$project/SampleProject.rvp" > "$scratch/project.json"
control /control/project_put "<$scratch/project.json" > /dev/null || fail "project seed"
cloud_settings "SyncMedia=1"

docs() { ogrinfo -ro -al -q "$layer" 2> /dev/null | sed -n 's/^ *Docs (String) = //p' | grep -vx '(null)'; }
[ "$(docs | paste -sd' ')" = "a.dat b.dat" ] || fail "the layer does not name the files: $(docs)"
held() { [ "$(control /control/held)" = "1" ]; }
control /control/fault '{"path":"media_upload","mode":"hold","skip":1}' > /dev/null
app_start "$program"
app_window
$python "$(dirname "$xwd_py")/media_question.py" "$window" ok || fail "the media question"
until_done held || fail "the second chunk's upload was not reached"
kill -KILL "$app_pid" 2> /dev/null
wait "$app_pid" 2> /dev/null
app_pid=
control /control/release > /dev/null
[ "$(docs | paste -sd' ')" = "a.dat b.dat" ] || fail "the killed refresh changed the lists: $(docs)"

app_start "$program"
app_window
$python "$(dirname "$xwd_py")/media_question.py" "$window" ok || fail "the media question after the restart"
shared() { [ "$(docs | grep -c '^Media/Shared/[0-9A-F]\{8\}-[0-9A-F]\{8\}\.dat$')" = 2 ]; }
until_done shared || fail "the lists do not name two shared copies: $(docs)"
stored=$(control /control/media_list | jq -r '.[] | select(startswith("P1/LT/"))')
[ "$(printf '%s\n' "$stored" | grep -c .)" = 2 ] || fail "the service holds for the layer: $stored"
for source in a.dat b.dat; do
  entry=$(docs | sed -n "$([ $source = a.dat ] && echo 1 || echo 2)p")
  guid=$(basename "$entry" .dat)
  curl -s -f "$fake/control/media?project=P1&layer=LT&guid=$guid&extension=.dat" > "$scratch/got.dat" \
    || fail "$source is not stored whole under $guid"
  cmp -s "$scratch/got.dat" "$project/$source" || fail "$source differs on the service"
done
[ "$(ls "$project/Media/Shared" | grep -c .)" = 2 ] || fail "the shared folder holds: $(ls "$project/Media/Shared")"
app_stop
exit $status

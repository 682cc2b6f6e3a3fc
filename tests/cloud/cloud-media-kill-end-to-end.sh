#!/usr/bin/env bash
# A media refresh killed in the middle sends each file once. The sample cloud
# project's Trees get a document field: the first tree names a.dat (1 MiB and
# 10 bytes, two chunks), the second b.dat, the third c.bin (two chunks). The
# program starts, the media question is answered OK, the stand-in holds the
# upload of a.dat's second chunk (its first one stored) and the program is
# killed (SIGKILL): the layer file (ogrinfo) still names the files as they
# were. After a restart and OK again, the stand-in takes c.bin's second
# chunk and closes the kept connection before it answers: the layer file
# names two shared copies and c.bin, and the card (tesseract) says one file
# was not uploaded. Another restart and OK send c.bin alone. The service
# then holds exactly three files for the layer, each equal to its source
# (cmp): the copy a run began is sent again under the same name, never a
# second one, and no chunk went twice in one run.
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
head -c $((1048576 + 20)) /dev/urandom > "$project/c.bin"
# The document field: in the layer file and in the layer's block.
ogr2ogr -f "ESRI Shapefile" "$scratch/docs.shp" "$layer" -dialect sqlite \
  -sql "SELECT *, CASE rowid WHEN 0 THEN 'a.dat' WHEN 1 THEN 'b.dat' WHEN 2 THEN 'c.bin' ELSE '' END AS Docs FROM Trees" \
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
[ "$(docs | paste -sd' ')" = "a.dat b.dat c.bin" ] || fail "the layer does not name the files: $(docs)"
control /control/fault '{"path":"media_upload","mode":"hold","skip":1}' > /dev/null
app_start "$program"
app_window
$python "$(dirname "$xwd_py")/media_question.py" "$window" ok || fail "the media question"
until_done held || fail "the second chunk's upload was not reached"
kill -KILL "$app_pid" 2> /dev/null
wait "$app_pid" 2> /dev/null
app_pid=
control /control/release > /dev/null
[ "$(docs | paste -sd' ')" = "a.dat b.dat c.bin" ] || fail "the killed refresh changed the lists: $(docs)"

# The chunks of c.bin the stand-in took since mark_bodies, as "guid:chunk".
bodies_seen=0
c_chunks() {
  control /control/bodies | jq -r --argjson from "$bodies_seen" '[.[$from:][] | select(.path == "media_upload")
    | .body | fromjson | select(.extension == ".bin") | "\(.guid):\(.chunk)"] | join(" ")'
}
mark_bodies() { bodies_seen=$(control /control/bodies | jq length); }
mark_bodies
control /control/fault '{"path":"media_upload","mode":"drop","query":"extension=.bin&chunk=2-2"}' > /dev/null
app_start "$program"
app_window
$python "$(dirname "$xwd_py")/media_question.py" "$window" ok || fail "the media question after the restart"
shared() { [ "$(docs | grep -c '^Media/Shared/[0-9A-F]\{8\}-[0-9A-F]\{8\}\.\(dat\|bin\)$')" = "$1" ]; }
# The summary card, centred under the top bar, waits for a press.
card() {
  xwd -id "$window" -silent > "$scratch/card.xwd" 2> /dev/null \
    && screen=$($python "$(dirname "$xwd_py")/screen_text.py" "$scratch/card.xwd" 220 72 780 136 | tr -d ' ') \
    && case "$screen" in *Uploaded:2*Notuploaded:1*) true ;; *) false ;; esac
}
screen=
until_done card || fail "no card says one file was not uploaded: '$screen'"
shared 2 || fail "the lists do not name two shared copies: $(docs)"
[ "$(docs | sed -n 3p)" = c.bin ] || fail "the list names a c.bin that was not sent: $(docs)"
c_guid=$(c_chunks | sed 's/:.*//')
[ "$(c_chunks)" = "$c_guid:1-2 $c_guid:2-2" ] || fail "c.bin's chunks in the run that dropped one: $(c_chunks)"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$fake/control/media?project=P1&layer=LT&guid=$c_guid&extension=.bin")" \
  = 404 ] || fail "the stand-in holds c.bin whole though its second chunk was dropped"
app_stop

mark_bodies
app_start "$program"
app_window
$python "$(dirname "$xwd_py")/media_question.py" "$window" ok || fail "the media question after the drop"
until_done shared 3 || fail "the lists do not name three shared copies: $(docs)"
# The same copy again, under the name the dropped run gave it.
[ "$(c_chunks)" = "$c_guid:1-2 $c_guid:2-2" ] || fail "c.bin's chunks in the run after the drop: $(c_chunks)"
stored=$(control /control/media_list | jq -r '.[] | select(startswith("P1/LT/"))')
[ "$(printf '%s\n' "$stored" | grep -c .)" = 3 ] || fail "the service holds for the layer: $stored"
for k in 1 2 3; do
  source=$(echo a.dat b.dat c.bin | cut -d' ' -f$k)
  entry=$(docs | sed -n "${k}p")
  guid=$(basename "${entry%.*}")
  curl -s -f "$fake/control/media?project=P1&layer=LT&guid=$guid&extension=.${source##*.}" > "$scratch/got.dat" \
    || fail "$source is not stored whole under $guid"
  cmp -s "$scratch/got.dat" "$project/$source" || fail "$source differs on the service"
done
[ "$(ls "$project/Media/Shared" | grep -c .)" = 3 ] || fail "the shared folder holds: $(ls "$project/Media/Shared")"
app_stop
exit $status

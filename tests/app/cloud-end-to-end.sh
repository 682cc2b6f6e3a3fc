#!/usr/bin/env bash
# A cloud project in the running program, against the fake cloud service on
# the loopback address (plain http is allowed there only). The sample
# project is made a cloud project: its point layer "Trees" gets the system
# fields (ogr2ogr) and an ID, the map and the layer a refresh time. The
# service holds one tree this device has not seen: the start-up refresh
# brings it into the layer file. Then a point surveyed with the CoGo set
# (Baseline, "Rectangular survey", one point, Add) goes up as one insert, and
# the layer file read back by ogrinfo holds it in step with the service.
# A first run before the remote tree is put on the service gives the map to
# compare with: the refresh must draw the tree, not only write it.
# The window is 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
xvfb_start

# The fake service, and the cloud copy of the sample project on it.
cloud_fake_start
cloud_sample_project
# One tree from another device.
names() { ogrinfo -so -al "$project/Trees.shp" | sed -n 's/^\([A-Za-z_0-9]*\): \(String\|Real\|Integer\|Integer64\|Date\) (.*/\1/p'; }
fields=$(names | grep -v '^RV' | paste -sd, -)
values=$(names | grep -v '^RV' | awk 'NR == 1 { printf "[\"Remote oak\"" ; next } { printf ",null" } END { print ",\"anna\"]" }')
jq -n --arg f "$fields,RVOWNER" --arg v "$values" \
  '{project: "P1", layer: "LT", fields: $f, records: [{id: "REMOTE1", action: "I", values: $v,
    geometry: "point:[547050,5264300]", user: "bob"}]}' > "$scratch/put.json"

cloud_settings
# A first run while the service holds nothing new: the map as it looks
# without the remote tree, once the start-up refresh saved the project.
refresh_times > "$scratch/times.txt"
app_start "$program"
app_window
until_done moved || fail "the first run did not refresh the project"
# Answered once the refresh is over, in both runs: the answer redraws the map.
cancel_media_question
window_still
shot without
app_stop
refresh_times > "$scratch/times.txt"
control /control/put "<$scratch/put.json" > /dev/null || fail "record seed"
app_start "$program"
app_window

# The start-up refresh writes the remote tree into the layer file.
layer="$project/Trees.shp"
refreshed() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -q "RVID (String) = REMOTE1"; }
if ! until_done refreshed; then
  fail "the start-up refresh did not bring the remote tree"
  tail -n 30 "$RAVOLIN_DATA_ROOT/rvCloudLog.txt" 2> /dev/null
  tail -n 30 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null
  control /control/bodies | jq -c '.[] | .path' 2> /dev/null
  app_stop
  exit 1
fi
ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -q "Species (String) = Remote oak" || fail "the remote tree's values"
# The refresh ends with the project file, both refresh times moved on.
until_done moved || fail "the project file was not saved after the refresh"
cancel_media_question
# The remote tree is drawn on the map, not only written to the file: against
# the first run, the map (right of the menu, above the bottom bar) differs
# only in one small spot that holds the tree symbol's colour.
window_still
shot with
$python - "$xwd_py" "$scratch/without.xwd" "$scratch/with.xwd" <<'PY' || fail "the remote tree is not drawn"
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import xwd
a, b = xwd.load(sys.argv[2]), xwd.load(sys.argv[3])
changed = [(x, y) for y in range(70, 630) for x in range(280, 1000) if xwd.pixel(a, x, y) != xwd.pixel(b, x, y)]
if not changed:
    sys.exit("the map did not change")
xs, ys = [p[0] for p in changed], [p[1] for p in changed]
box = (min(xs), min(ys), max(xs), max(ys))
symbol = (30, 120, 40)  # the layer's SymbolColor
drawn = sum(1 for x, y in changed if xwd.pixel(b, x, y) == symbol)
print("map change: %d pixels in %s, %d of the symbol's colour" % (len(changed), box, drawn))
if box[2] - box[0] > 40 or box[3] - box[1] > 40 or drawn < 20:
    sys.exit("the change is not one tree symbol")
PY
points() { ogrinfo -ro -al "$layer" 2> /dev/null | sed -n 's/^ *POINT (\([^ ]*\) \([^)]*\))$/\1 \2/p'; }
points > "$scratch/before.txt"
[ "$(commits)" = "0" ] || fail "nothing was to be sent at start"

$python "$(dirname "$xwd_py")/survey_steps.py" "$window" "30" "5" || fail "the survey steps"
xdotool mousemove --window "$window" 860 660 click 1
until_done sent || fail "Add sent nothing to the service"
stored() {
  points > "$scratch/after.txt"
  [ "$(wc -l < "$scratch/after.txt")" -gt "$(wc -l < "$scratch/before.txt")" ] \
    && ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "RVACTION (String) = O" > "$scratch/o.txt" \
    && [ "$(cat "$scratch/o.txt")" -eq "$(wc -l < "$scratch/after.txt")" ]
}
until_done stored || fail "the layer file does not hold the new point in step with the service"
# One commit with one insert and nothing else; the service holds it.
control /control/bodies | jq -r '[.[] | select(.path == "cloud/commit_data") | .body | fromjson | .data]' \
  > "$scratch/commits.json"
[ "$(jq 'length' "$scratch/commits.json")" = "1" ] || fail "not one commit: $(cat "$scratch/commits.json")"
[ "$(jq '.[0].insert | length' "$scratch/commits.json")" = "1" ] || fail "not one insert"
[ "$(jq '(.[0].update | length) + (.[0].delete | length)' "$scratch/commits.json")" = "0" ] || fail "more than an insert"
new_id=$(jq -r '.[0].insert | keys[0]' "$scratch/commits.json")
[ -n "$new_id" ] && [ "$new_id" != "null" ] || fail "the insert has no id"
ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -q "RVID (String) = $new_id" || fail "the layer file lacks $new_id"
control "/control/store?project=P1&layer=LT" | jq -e --arg id "$new_id" 'to_entries | map(.value.id) | index($id)' \
  > /dev/null || fail "the service lacks $new_id"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

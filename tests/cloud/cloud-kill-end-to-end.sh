#!/usr/bin/env bash
# A field tablet killed in the middle of a sync loses nothing it confirmed.
# The sample project is made a cloud project (as in the app's cloud script)
# against the fake cloud service on the loopback address. For each request
# of the layer save the fake holds exactly that request: a point surveyed
# with the CoGo set (Baseline, "Rectangular survey", Add) is saved, and the
# program is killed (SIGKILL) while the request waits. The layer file read
# back by ogrinfo must already hold the point, marked to go up; the restart's
# sync sends it and the file and the service then hold every record once.
# A commit answered with HTTP 500 keeps the point marked and says so on a
# warning card naming the request (read by tesseract), and a record page cut short names the
# byte where it stopped. The start-up project download is held and killed the same
# way: the file keeps what it held, and the restart sends what waits. The window is 1000x700, where the base unit is 70 px.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
xvfb_start
cloud_fake_start
cloud_sample_project
cloud_settings

ids() { ogrinfo -ro -al -q "$layer" 2> /dev/null | sed -n 's/^ *RVID (String) = //p' | sort; }
actions() { ogrinfo -ro -al -q "$layer" 2> /dev/null | sed -n 's/^ *RVACTION (String) = //p' | sort | uniq -c; }
count() { ids | wc -l; }
all_sent() { [ -z "$(ogrinfo -ro -al -q "$layer" 2> /dev/null | grep 'RVACTION (String) = ' | grep -v '= O$')" ]; }
stored_once() {
  # Every id of the file once in the file and once on the service.
  local file service
  file=$(ids)
  [ -z "$(printf '%s\n' "$file" | uniq -d)" ] || return 1
  service=$(control "/control/store?project=P1&layer=LT" | jq -r '[.[] | .id] | .[]' | sort)
  [ -z "$(printf '%s\n' "$service" | uniq -d)" ] || return 1
  for id in $(comm -23 <(printf '%s\n' "$service") <(printf '%s\n' "$file")); do return 1; done
  return 0
}
# Starts the program and waits for its start-up refresh to be over.
start() {
  app_start "$program"
  app_window
  cancel_media_question
}
killed() {
  kill -KILL "$app_pid" 2> /dev/null
  wait "$app_pid" 2> /dev/null
  app_pid=
}

start
base=$(count)
[ "$base" -gt 0 ] || fail "the sample layer is empty"
expected=$base
for path in cloud/update_data cloud/commit_data; do
  control /control/fault "{\"path\":\"$path\",\"mode\":\"hold\"}" > /dev/null || fail "fault $path"
  $python "$(dirname "$xwd_py")/survey_steps.py" "$window" "30" "5" || fail "$path: the survey steps"
  xdotool mousemove --window "$window" 860 660 click 1
  until_done held || fail "$path: the save did not reach the held request"
  killed
  expected=$((expected + 1))
  # On disk before the request: the point is there, marked for the service.
  [ "$(count)" -eq "$expected" ] || fail "$path: the file holds $(count) records, not $expected"
  actions | grep -q " I$" || fail "$path: the new point is not marked as an insert: $(actions)"
  control /control/release > /dev/null
  until_done hold_released || fail "$path: the fake still holds the request"
  start
  until_done all_sent || fail "$path: the restart did not send the point: $(actions)"
  [ "$(count)" -eq "$expected" ] || fail "$path: after the restart the file holds $(count), not $expected"
  until_done stored_once || fail "$path: the file and the service do not hold every record once"
done
# The owner travels with every row sent, as anna (peers read a row's owner
# from it); the other system fields never do.
control /control/bodies > "$scratch/bodies.json"
jq -e '[.[] | select(.path == "cloud/commit_data") | .body | fromjson | (.fields | split(",")) as $f
  | .data.insert[] | (.[0] | if type == "string" then fromjson else . end) as $v
  | ($f | map(select(test("^RV"; "i")))) == ["RVOWNER"] and ($v | length) == ($f | length)
    and $v[$f | index("RVOWNER")] == "anna"] | length > 0 and all' "$scratch/bodies.json" > /dev/null \
  || fail "the rows sent do not carry their owner alone of the system fields: $(jq -c '[.[] | select(.path == "cloud/commit_data")][0]' "$scratch/bodies.json" | head -c 600)"
# A commit answered with HTTP 500: the point stays on disk, marked, and the
# user is told in words (a warning card) that it goes with the next sync.
control /control/fault '{"path":"cloud/commit_data","mode":"500"}' > /dev/null || fail "fault 500"
$python "$(dirname "$xwd_py")/survey_steps.py" "$window" "30" "5" || fail "500: the survey steps"
xdotool mousemove --window "$window" 860 660 click 1
expected=$((expected + 1))
# The card says why, over the map's top: the request and what it answered
# (tesseract, the spaces left out).
card_box="262 75 772 160"
wait_for_screen '*commit_data*HTTP500*' $card_box || fail "500: no card names the request: $screen_read"
[ "$(count)" -eq "$expected" ] || fail "500: the point is not in the file"
actions | grep -q " I$" || fail "500: the point is not marked for the service: $(actions)"
app_stop
# A record page cut short, after a restart that sent the point: the card
# says the request and the byte where its answer stopped, as python counts
# the body.
start
until_done all_sent || fail "cut: the restart did not send the point: $(actions)"
page='{"success":"true","timestamp":"2030-01-01 00:00:09","fields":[{"n":1,"f":"Na'
control /control/replies "{\"path\":\"cloud/update_data\",\"bodies\":[$($python -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$page")]}" > /dev/null \
  || fail "the cut page"
size=$($python -c 'import sys; print(len(sys.argv[1].encode()))' "$page")
$python "$(dirname "$xwd_py")/survey_steps.py" "$window" "30" "5" || fail "cut: the survey steps"
xdotool mousemove --window "$window" 860 660 click 1
expected=$((expected + 1))
# The card names the request only once the cut answer is in: no earlier
# card can pass for it.
wait_for_screen "*update_data*cutshortordamagedatbyte${size}of${size}*" $card_box \
  || fail "cut: no card names the request and the byte where its answer stopped ($size): $screen_read"
[ "$(count)" -eq "$expected" ] || fail "cut: the point is not in the file"
actions | grep -q " I$" || fail "cut: the point is not marked for the service: $(actions)"
app_stop

# The start-up project download held, the program killed: the file is kept.
before=$(ids | md5sum)
control /control/fault '{"path":"cloud/update","mode":"hold"}' > /dev/null || fail "fault cloud/update"
app_start "$program"
app_window
until_done held || fail "the start-up refresh did not reach the held request"
killed
[ "$(ids | md5sum)" = "$before" ] || fail "the killed refresh changed the layer file"
control /control/release > /dev/null
until_done hold_released || fail "the fake still holds the project download"
start
until_done all_sent || fail "after the killed refresh: $(actions)"
[ "$(count)" -eq "$expected" ] || fail "after the killed refresh the file holds $(count), not $expected"
stored_once || fail "after the killed refresh the records are not each stored once"
[ "$(control /control/bad)" = "0" ] || fail "the fake refused request bodies"
app_stop
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 30 "$RAVOLIN_DATA_ROOT/rvCloudLog.txt" 2> /dev/null; }
exit $status

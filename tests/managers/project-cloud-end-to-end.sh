#!/usr/bin/env bash
# The managers' cloud work in the running program, against the fake cloud
# service on the loopback address (plain http is allowed there only): the
# owner turns the local layer Plots of the cloud project Owned into a cloud
# layer (the service holds its records, the project file its refresh time);
# the local project Local is shared from the Current page (the service holds
# it and its records, the folder holds the service's copy: ogrinfo finds the
# system fields). Both layers are ogr2ogr-made shapefiles of three sites
# from a project that was a cloud project once: north was sent, south is new
# and west was deleted here, its deletion never sent. Each new cloud layer
# holds north and south under fresh ids, on the service and in its file,
# and nothing the program sent names west or an old id; the
# rights list that follows, read while the service holds the request, shows
# the service's users and sends eva's right; Local is uploaded again; the
# Import page's Cloud list downloads Forest, a project of another owner,
# into a new folder (ogrinfo reads its records back) and opens it; Download
# refreshes it from the service; Make offline, confirmed, makes it local,
# which the project file shows once the page is left.
# The window opens at 1340x860: the left panel is 280 pixels wide and a row
# 70 high; the page's button bar is the last row (y 825).
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo curl jq
shots=${RAVOLIN_E2E_SHOTS:-}
snap() { shot "$1"; [ -n "$shots" ] && convert "xwd:$scratch/$1.xwd" "$shots/$1.png" 2> /dev/null; true; }

$python "$source_dir/tests/support/fake_cloud_server.py" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the fake service did not start"; exit 1; }
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() { curl -s -f "$fake$1" ${2:+-F "data=$2"}; }
paths() { control /control/bodies | jq -r '.[].path'; }
sent() { paths | grep -qx "$1"; }

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root/Local"
cat > "$scratch/sites.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"north","RVID":"old-north","RVACTION":"O"},"geometry":{"type":"Point","coordinates":[1000,1500]}},
{"type":"Feature","properties":{"name":"south","RVID":"old-south","RVACTION":"I"},"geometry":{"type":"Point","coordinates":[1000,0]}},
{"type":"Feature","properties":{"name":"west","RVID":"old-west","RVACTION":"D"},"geometry":{"type":"Point","coordinates":[0,750]}}
]}
JSON
ogr2ogr -f "ESRI Shapefile" "$root/Local/sites.shp" "$scratch/sites.json" || { echo "FAIL: ogr2ogr"; exit 1; }
# The rows a new cloud layer holds: the service's names and ids, then the
# file's (sorted, one a line).
served() { control "/control/store?project=$1&layer=$2" | jq -r ".[] | $3" | sort; }
in_file() { ogrinfo -ro -al -q "$1" | tr -d '\r' | sed -n "s/^ *$2 (String) = //p" | sort; }
rows_of_new_layer() {
  local names ids
  names=$(served "$1" "$2" '.values | fromjson | .[0]' | paste -sd, -)
  [ "$names" = "north,south" ] || fail "the service holds the rows $names of $3"
  names=$(in_file "$3" name | paste -sd, -)
  [ "$names" = "north,south" ] || fail "$3 holds the rows $names"
  ids=$(in_file "$3" RVID)
  [ "$(sort -u <<< "$ids" | grep -cv '^old-')" = "2" ] || fail "$3 lacks two fresh ids: $ids"
  [ "$ids" = "$(served "$1" "$2" .id)" ] || fail "$3's ids are not the service's: $ids"
}
cat > "$root/Local/Local.rvp" <<'RVP'
Begin Project
	Name=Local
	Scale=50000
	East=1000
	North=750
	Begin VectorShp
		Name=Sites
		Source=sites.shp
		Visible=1
		Edit=1
	End VectorShp
End Project
RVP

# Forest on the service: bert's project of one cloud layer, two wells.
field() { printf '\t\tBegin Field\n\t\t\tName=%s\n\t\t\tType=String\n\t\t\tWidth=80\n\t\t\tDecimals=0\n\t\tEnd Field\n' "$1"; }
{
  printf 'Begin Project\n\tID=C1\n\tName=Forest\n\tScale=50000\n\tEast=500\n\tNorth=500\n'
  printf '\tLastRefreshTime=64000000000\n\tOwnerUser=bert\n'
  printf '\tBegin VectorShp\n\t\tID=LW\n\t\tName=Wells\n\t\tSource=wells.shp\n\t\tVisible=1\n\t\tLastRefreshTime=64000000000\n'
  for f in Name RVID RVCREATE RVTERM RVACTION RVUSER RVOWNER; do field $f; done
  printf '\tEnd VectorShp\nEnd Project\n'
} > "$scratch/forest.rvp"
jq -Rs '{id: "C1", name: "Forest", owner: "bert", text: .}' "$scratch/forest.rvp" > "$scratch/project.json"
control /control/project_put "<$scratch/project.json" > /dev/null || { echo "FAIL: project seed"; exit 1; }
jq -n '{project: "C1", layer: "LW", fields: "Name", records: [
  {id: "W1", action: "I", values: "[\"old well\"]", geometry: "point:[400,400]", user: "bert"},
  {id: "W2", action: "I", values: "[\"new well\"]", geometry: "point:[600,600]", user: "bert"}]}' > "$scratch/put.json"
control /control/put "<$scratch/put.json" > /dev/null || { echo "FAIL: record seed"; exit 1; }

# Owned: anna's cloud project whose layer Plots is still local.
mkdir -p "$root/Owned"
ogr2ogr -f "ESRI Shapefile" "$root/Owned/plots.shp" "$scratch/sites.json" || { echo "FAIL: ogr2ogr plots"; exit 1; }
printf 'Begin Project\n\tID=O1\n\tName=Owned\n\tScale=50000\n\tEast=1000\n\tNorth=750\n\tLastRefreshTime=64000000000\n\tOwnerUser=anna\n\tBegin VectorShp\n\t\tID=LP\n\t\tName=Plots\n\t\tSource=plots.shp\n\t\tVisible=1\n\t\tEdit=1\n\tEnd VectorShp\nEnd Project\n' > "$root/Owned/Owned.rvp"
jq -Rs '{id: "O1", name: "Owned", owner: "anna", text: .}' "$root/Owned/Owned.rvp" > "$scratch/owned.json"
control /control/project_put "<$scratch/owned.json" > /dev/null || { echo "FAIL: owned seed"; exit 1; }
printf 'Begin Settings\n\tCloud user name=anna\n\tCloudBaseUrl=%s/en/api/\n\tLastProject=%s\nEnd\n' \
  "$fake" "$root/Owned/Owned.rvp" > "$root/Ravolin.settings"

xvfb_start
app_start "$program"
app_window
cancel_media_question
app_wait_settings
until_done window_still
popup() { $python "$(dirname "$0")/../support/panel_steps.py" "$window" /dev/null "$1,window" || fail "$1"; }
key() { tr -d '\r' < "$1" | sed -n "s/^\t$2=//p" | head -n1; }

# The owner's local layer becomes a cloud layer: its panel's "Cloud layer"
# row, below the first screen, and the confirmation's OK.
press_until_page 140 175 || fail "Layers did not open"
until_done window_still
step "140,105,Plots panel"
xdotool mousemove --window "$window" 140 800 mousedown 1 mousemove --window "$window" 140 700 \
  mousemove --window "$window" 140 500 mousemove --window "$window" 140 300 mousemove --window "$window" 140 150 mouseup 1
until_done window_still
snap plots
popup "140,785,Cloud layer"
snap confirm_layer
popup "582,465,Cloud layer confirmed"
until_done sent cloud/commit || fail "the layer's conversion committed nothing"
plots_time() { tr -d '\r' < "$root/Owned/Owned.rvp" | sed -n '/Name=Plots/,/End VectorShp/s/^\t\tLastRefreshTime=//p' | head -n1; }
until_done eval '[ -n "$(plots_time)" ] && [ "$(plots_time)" != "0" ]' || fail "Plots is not a cloud layer in the project file"
rows_of_new_layer O1 LP "$root/Owned/plots.shp"
until_done window_still
snap cloud_layer
step "60,25,Plots panel closed"
step "60,25,Layers closed"

# Share: Local opened from the Open page (the first row; the manager opens
# on that page), then the fourth button of the bar.
press_until_page 105 105 || fail "Projects did not open"
until_done window_still
snap open
xdotool mousemove --window "$window" 140 245 click 1
until_done grep -q "LastProject=$root/Local/Local.rvp" "$root/Ravolin.settings" || fail "Local did not open"
until_done window_still
step "245,105,Current tab"
snap local
# The service holds the rights reading that follows the upload.
control /control/fault '{"path":"cloud/get_project_rights","mode":"hold"}' > /dev/null || fail "rights hold"
step "245,825,Share"
shared() { [ "$(key "$root/Local/Local.rvp" OwnerUser)" = "anna" ] && [ "$(key "$root/Local/Local.rvp" LastRefreshTime)" != "0" ]; }
until_done shared || fail "Local is not a cloud project: $(tr -d '\r' < "$root/Local/Local.rvp" | head -20)"
id=$(key "$root/Local/Local.rvp" ID)
control "/control/project?project=$id" | jq -e '.owner == "anna"' > /dev/null || fail "the service does not hold $id"
layer_id=$(tr -d '\r' < "$root/Local/Local.rvp" | sed -n 's/^\t\tID=//p' | head -n1)
rows_of_new_layer "$id" "$layer_id" "$root/Local/sites.shp"
[ "$(ls "$root" | grep -c '^Local')" = "1" ] || fail "a download folder was left: $(ls "$root")"
until_done window_still
snap shared

# The owner is asked for the other users' rights. While the service holds
# their reading the window draws its progress entry with the stop mark;
# released, the list shows the service's users of the new project (not the
# owner). A tap gives eva the user right; the panel's button sends it; then
# the page comes back with Upload in Share's place.
until_done eval '[ "$(control /control/held)" = "1" ]' || fail "the rights were not asked for after the upload"
until_done upper_text 300,72,1000,99 "cloud\s*users" ||
  fail "no progress entry while the rights were held: $(cat "$scratch/upper.txt")"
[ -n "$(stop_mark)" ] || fail "no stop mark beside the rights' progress"
snap rights_held
control /control/rights "{\"rows\":[[\"$id\",11,\"anna\",\"OWNER\"],[\"$id\",12,\"eva\",\"\"],[\"$id\",13,\"ola\",\"USER\"]]}" \
  > /dev/null || fail "rights seed"
control /control/release > /dev/null
until_done upper_text 0,70,230,210 "eva.*ola" || fail "the rights list lacks the service's users: $(cat "$scratch/upper.txt")"
snap rights_list
grep -qi anna "$scratch/upper.txt" && fail "the owner is listed: $(cat "$scratch/upper.txt")"
at=$(until_done label_place eva 0 70 280 790) || fail "no row of eva"
read -r ex ey <<< "$at"
step "$ex,$ey,eva's right"
step "140,825,Set Cloud rights"
until_done sent cloud/set_project_rights || fail "the rights were not sent"
eva_user() { control /control/rights | jq -e --arg id "$id" 'any(.[]; .[0] == $id and .[1] == 12 and .[3] == "USER")' > /dev/null; }
until_done eva_user || fail "the service did not get eva's right: $(control /control/rights)"
until_done window_still
snap rights
press_until_page 105 105 || fail "Projects did not open after the rights"
until_done window_still
step "245,105,Current tab after sharing"
snap owner
commits() { paths | grep -cx cloud/commit; }
before=$(commits)
popup "245,825,Upload"
until_done eval '[ "$(commits)" -gt "$before" ]' || fail "Upload sent no commit"
until_done window_still

# Import, Cloud: the list's first row downloads Forest and opens it.
step "175,105,Import tab"
step "140,245,Cloud"
snap list
popup "140,105,Forest"
forest="$root/Forest/Forest.rvp"
until_done grep -q "LastProject=$forest" "$root/Ravolin.settings" || fail "Forest is not the open project"
# An opened cloud project asks about its media files.
cancel_media_question
until_done test -s "$root/Forest/wells.dbf" || fail "no wells layer"
wells=$(ogrinfo -ro -al -q "$root/Forest/wells.shp" 2> /dev/null | sed -n 's/^ *Name (String) = //p' | sort | paste -sd, -)
[ "$wells" = "new well,old well" ] || fail "the wells downloaded: $wells"
[ "$(key "$forest" LastRefreshTime)" != "64000000000" ] || fail "the project's refresh time is the text's"
until_done window_still
snap forest

# Download: a member's copy asks the service again.
step "60,25,Cloud list closed"
snap closed
press_until_page 105 105 || fail "Projects did not open for Forest"
until_done window_still
step "245,105,Current tab of Forest"
xdotool mousemove --window "$window" 245 825 click 1
until_done sent cloud/update || fail "Download sent nothing"
until_done window_still

# Make offline: the fifth button, after the bar is dragged left.
xdotool mousemove --window "$window" 245 825 mousedown 1 mousemove --window "$window" 200 825 mousemove --window "$window" 100 825 mousemove --window "$window" 20 825 mouseup 1
until_done window_still
snap dragged
popup "175,825,Make offline"
snap offline
popup "530,465,Make offline confirmed"
# Leaving the page saves the project, now a local one.
step "60,25,Projects closed"
until_done eval '[ "$(key "$forest" LastRefreshTime)" = "0" ]' || fail "Forest is still a cloud project"
[ "$(key "$forest" OwnerUser)" = "" ] || fail "Forest kept its owner"

# Everything the program sent was one JSON body with the user's name.
control /control/bodies > "$scratch/bodies.json"
[ "$(jq '[.[] | select(.body == null)] | length' "$scratch/bodies.json")" = "0" ] || fail "an unreadable body was sent"
jq -r '.[] | .body | fromjson | .username' "$scratch/bodies.json" | grep -vqx anna && fail "a body without the user"
jq -r '.[] | select(.path | endswith("_data")) | .body | fromjson | .data | tostring' "$scratch/bodies.json" \
  | grep -E 'west|old-' && fail "the deleted row or an old id was sent"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; paths | tail -n 20; }
app_stop
exit $status

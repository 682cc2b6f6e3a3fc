#!/usr/bin/env bash
# A recalculation of a cloud layer in the running program, against the
# stand-in cloud service on the loopback address: the layer Plots of the
# cloud project P1 holds five plots, every one sent (the service holds them,
# the file marks them "O"); Twice is calculated as [Width] * 2 and kept to
# two decimals in eight places. Two plots hold their result already (b's
# 2.008 is the 2.01 it holds), two do not, and e's result does not fit.
# Layers, the layer's Attributes page, Twice marked, Calculate and
# Recalculate: the card names the refusal; the save that follows commits the
# two changed plots only; the service holds them with their new values and
# the other three as they were; the file (ogrinfo) holds every plot once,
# with the values python computes (e's as it was) and each marked "O" again.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, rows 70 pixels high from 140, the tool bar's buttons at 825.
set -u
program=$1
source_dir=$2
cloud_default_window=1
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr is missing"; exit 1; }

cloud_fake_start
project="$RAVOLIN_DATA_ROOT/Plots"
shp="$project/plots.shp"
mkdir -p "$project"
# Name, Width and the Twice each holds.
plots="a 1.5 3
b 1.004 2.01
c 2 0
d 2.25 4
e 60000 7"
{
  echo 'WKT,Name,Twice,Width,RVID,RVCREATE,RVTERM,RVACTION,RVUSER,RVOWNER'
  k=0
  while read -r name width twice; do
    k=$((k + 1))
    echo "\"POINT ($((547000 + 20 * k)) 5264300)\",$name,$twice,$width,P$k,,,O,anna,anna"
  done <<< "$plots"
} > "$scratch/plots.csv"
echo '"WKT","String(20)","Real(8.2)","Real(12.3)","String(80)","String(80)","String(80)","String(80)","String(80)","String(80)"' \
  > "$scratch/plots.csvt"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO \
  "$shp" "$scratch/plots.csv" || { echo "FAIL: ogr2ogr"; exit 1; }
field() {
  printf '\t\tBegin Field\n\t\t\tName=%s\n\t\t\tType=%s\n\t\t\tWidth=%s\n\t\t\tDecimals=%s\n' "$1" "$2" "$3" "$4"
  [ -n "${5:-}" ] && printf '\t\t\t%s\n' "$5"
  [ -n "${6:-}" ] && printf '\t\t\tDefault=%s\n\t\t\tHidden=1\n' "$6"
  printf '\t\tEnd Field\n'
}
{
  printf 'Begin Project\n\tID=P1\n\tName=Plots\n\tScale=2000\n\tEast=547050\n\tNorth=5264300\n'
  printf '\tLastRefreshTime=64000000000\n\tOwnerUser=anna\n'
  printf '\tBegin VectorShp\n\t\tID=LP\n\t\tName=Plots\n\t\tSource=plots.shp\n\t\tVisible=1\n\t\tEdit=1\n'
  printf '\t\tLastRefreshTime=64000000000\n'
  field Name String 20 0
  field Twice Real 8 2 'Calculate=[Width] * 2'
  field Width Real 12 3
  field RVID String 80 0 "" GUID
  field RVCREATE String 80 0 "" Now
  field RVTERM String 80 0
  field RVACTION String 80 0 "" O
  field RVUSER String 80 0 "" Username
  field RVOWNER String 80 0 "" Username
  printf '\tEnd VectorShp\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp" | tr -d '\r'
  printf 'End Project\n'
} > "$project/Plots.rvp"
jq -Rs '{id: "P1", name: "Plots", owner: "anna", text: .}' "$project/Plots.rvp" > "$scratch/project.json"
control /control/project_put "<$scratch/project.json" > /dev/null || { echo "FAIL: project seed"; exit 1; }
# The service holds the plots as the file does.
jq -Rn '[inputs | split(" ") | {id: ("P" + (input_line_number | tostring)), action: "I",
    values: ([.[0], (.[2] | tonumber), (.[1] | tonumber), "anna"] | tojson),
    geometry: "point:[\(547000 + 20 * input_line_number),5264300]", user: "anna"}]
  | {project: "P1", layer: "LP", fields: "Name,Twice,Width,RVOWNER", records: .}' <<< "$plots" > "$scratch/put.json"
control /control/put "<$scratch/put.json" > /dev/null || { echo "FAIL: record seed"; exit 1; }
control "/control/store?project=P1&layer=LP" > "$scratch/store_before.json"
cloud_settings
sed -i "s|LastProject=.*|LastProject=$project/Plots.rvp|" "$RAVOLIN_DATA_ROOT/Ravolin.settings"

# Every plot of the file: name, Twice and RVACTION, one line each.
file_rows() {
  ogrinfo -ro -al -q "$shp" 2> /dev/null | tr -d '\r' | $python -c '
import re, sys
rows, row = [], None
for line in sys.stdin:
    if line.startswith("OGRFeature"):
        row = {}
        rows.append(row)
    m = re.match(r"^\s+(\w+) \(\w+\) = (.*)$", line)
    if m and row is not None:
        row[m.group(1)] = m.group(2)
for r in rows:
    print(r.get("Name"), float(r.get("Twice", "nan")), r.get("RVACTION"))'
}
commits() { control /control/bodies | jq '[.[] | select(.path == "cloud/commit_data")] | length'; }

xvfb_start
app_start "$program"
app_window
cancel_media_question
app_wait_settings
until_done window_still
[ "$(commits)" = "0" ] || fail "something was sent at start"
[ "$(file_rows | awk '{print $3}' | sort -u)" = "O" ] || fail "the plots are not all sent at start: $(file_rows)"

step() { $python "$(dirname "$xwd_py")/panel_steps.py" "$window" /dev/null "$1" || fail "$1"; }
tools=825
drag_left() {
  xdotool mousemove --window "$window" 260 "$1" mousedown 1 mousemove --window "$window" 200 "$1" \
    mousemove --window "$window" 120 "$1" mousemove --window "$window" 40 "$1" mouseup 1
  until_done window_still
}
press_until_page 140 175 || fail "Layers did not open"
until_done window_still
step "140,105,Plots panel"
drag_left 105
step "105,105,Attributes tab"
# Twice, the second field: its row's right-hand square marks it; the tool
# bar dragged left shows Calculate.
step "262,245,Twice marked"
drag_left $tools
shot calculate
step "245,$tools,Calculate,window"
step "920,348,Recalculate,window"
until_done eval '[ "$(commits)" -ge 1 ]' || fail "the recalculation committed nothing"
until_done window_still
# The card shows the newest message: the refusal, not the success before it.
wait_for_screen '*recordscouldnottakethevalue*fitthefield:Twice*' 430 75 945 135 ||
  fail "the card does not name Twice's refusal: $screen_read"

# One commit: updates of the two changed plots only, with their new values.
control /control/bodies | jq '[.[] | select(.path == "cloud/commit_data") | .body | fromjson | .data]' \
  > "$scratch/commits.json"
[ "$(jq 'length' "$scratch/commits.json")" = "1" ] || fail "not one commit: $(cat "$scratch/commits.json")"
updated=$(jq -r '.[0].update | keys | join(",")' "$scratch/commits.json")
[ "$updated" = "P3,P4" ] || fail "the commit updates $updated, not the changed P3 and P4"
[ "$(jq '(.[0].insert | length) + (.[0].delete | length)' "$scratch/commits.json")" = "0" ] ||
  fail "the commit inserts or deletes: $(cat "$scratch/commits.json")"
control "/control/store?project=P1&layer=LP" > "$scratch/store_after.json"

# Expected from python: Twice is Width * 2 at two decimals.
$python - "$scratch/store_before.json" "$scratch/store_after.json" "$plots" <<'PY' || fail "the service's plots"
import json, sys
before, after = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
bad = []
for k, line in enumerate(sys.argv[3].split("\n"), 1):
    name, width, twice = line.split()
    want = round(float(width) * 2, 2)
    rid = "P%d" % k
    got = after[rid]
    values = json.loads(got["values"])
    if want == float(twice) or len("%.2f" % want) > 8:
        # Unchanged or refused: the service's row is the one it held.
        if got != before[rid]:
            bad.append((rid, "rewritten", got))
    elif got["action"] != "U" or float(values[got["fields"].split(",").index("Twice")]) != want:
        bad.append((rid, "not updated to %s" % want, got))
print(bad if bad else "the service holds the plots")
sys.exit(1 if bad else 0)
PY
file_rows > "$scratch/file.txt"
$python - "$scratch/file.txt" "$plots" <<'PY' || fail "the file's plots: $(cat "$scratch/file.txt")"
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
def kept(width, twice):
    want = round(float(width) * 2, 2)
    return float(twice) if len("%.2f" % want) > 8 else want
want = sorted((l.split()[0], kept(*l.split()[1:]), "O") for l in sys.argv[2].split("\n"))
got = sorted((name, float(twice), action) for name, twice, action in rows)
print(got)
sys.exit(0 if got == want else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 30 "$RAVOLIN_DATA_ROOT/rvCloudLog.txt" 2> /dev/null; }
app_stop
exit $status

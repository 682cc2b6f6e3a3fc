#!/usr/bin/env bash
# The project manager in the running program, in a real X server: the
# menu's "Projects" lists the working folder (the data root); project A,
# holding an ogr2ogr-made shapefile, opens with its layer (written back by the silent save); "New",
# "Area survey" in SHP makes the folder, the project file and Area.shp
# (ogrinfo) and opens the layer manager; then B opens from the list and the
# new project's file is read back.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide and a row 70 pixels high; the map starts at x 281, y 70.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root/A" "$root/B" "$root/C" "$root/Old/Archive"
cat > "$scratch/sites.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"north"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[2000,0],[2000,1500],[0,1500],[0,0]]]}}
]}
JSON
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:3857 "$root/A/sites.shp" "$scratch/sites.json" || { echo "FAIL: ogr2ogr"; exit 1; }
cat > "$root/A/A.rvp" <<'RVP'
Begin Project
	Name=A
	Scale=50000
	East=1000
	North=750
	Begin VectorShp
		Name=Sites
		Source=sites.shp
		Visible=1
	End VectorShp
End Project
RVP
printf 'Begin Project\n\tName=B\n\tScale=5000\n\tEast=1\n\tNorth=2\nEnd Project\n' > "$root/B/B.rvp"
# A top-level project file and a broken one: neither stops the list.
cp "$root/B/B.rvp" "$root/Loose.rvp"
printf 'Begin Project\n\tBegin VectorShp\n' > "$root/C/C.rvp"
printf 'Begin Settings\n\tNewLayerType=5\n\tLastProject=%s\nEnd\n' "$root/B/B.rvp" > "$root/Ravolin.settings"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

step() { $python "$(dirname "$0")/../support/panel_steps.py" "$window" /dev/null "$1" || fail "$1"; }
last_project() { grep -q "LastProject=$1" "$root/Ravolin.settings"; }
# Clicks a project row until the project is the current one: while a job
# of the start-up still holds the map, a press is dropped.
open_row() {
  local y=$1 path=$2 end
  for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$window" 140 "$y" click 1
    end=$((SECONDS + 12))
    while [ $SECONDS -lt $end ]; do
      last_project "$path" && return 0
      sleep 0.1
    done
  done
  return 1
}

# A press that comes again after the page opened lands on its Open tab,
# which is shown already.
press_until_page 105 105 || fail "Projects did not open"
until_done window_still
shot listed
# Rows: the folder Old first (y 245), then A (315), B (385), C (455).
open_row 315 "$root/A/A.rvp" || fail "A was not opened: $(grep LastProject "$root/Ravolin.settings")"
until_done window_still

# New, Area survey (row 4 of the New page): the create panel's header
# saves at its right end.
step "35,105,New tab"
step "140,385,Area survey"
shot create
step "250,35,Create saved"
new="$root/NewProject"
until_done test -s "$new/NewProject.rvp" || fail "no project file"
until_done test -f "$new/Area.shp" || fail "no Area.shp"
info=$(ogrinfo -so "$new/Area.shp" Area 2>&1)
echo "$info" | grep -q "Feature Count: 0" || fail "Area.shp: $info"
echo "$info" | grep -q "Polygon" || fail "Area.shp is no polygon layer: $info"
grep -q "Name=Area" "$new/NewProject.rvp" || fail "the project holds no Area layer: $(cat "$new/NewProject.rvp")"
# A was loaded with its layer: the silent save before the creation wrote
# the tree it held back into its file.
grep -q "Source=sites.shp" "$root/A/A.rvp" || fail "A lost its layer: $(cat "$root/A/A.rvp")"
until_done last_project "$new/NewProject.rvp" || fail "the new project is not the current one"
until_done window_still
shot layers
# The layer manager is open: its close button leads back to the menu.
step "60,25,Layer manager closed"

# Projects again: B opens; the new project keeps its file as written.
step "140,105,Projects entry again"
# Rows: Old, A, B, C, NewProject.
# The manager reopens on the tab chosen last: back to Open.
step "105,105,Open tab"
shot listed-again
open_row 385 "$root/B/B.rvp" || fail "B was not opened"
# B was written by the silent save when A opened; it keeps what it held.
grep -q "East=1" "$root/B/B.rvp" || fail "B lost its view: $(cat "$root/B/B.rvp")"
grep -q "Name=Area" "$new/NewProject.rvp" || fail "the new project lost its layer"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

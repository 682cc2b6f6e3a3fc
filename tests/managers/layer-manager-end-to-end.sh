#!/usr/bin/env bash
# The layer manager in the running program, in a real X server: the menu's
# "Layers" lists a project of real shapefiles (spData) and ogr2ogr-made
# layers in nested groups; a layer is hidden, one moved up (the project file
# is written), two grouped into a new group, a group's own list opened and a
# layer removed from it (written again). The reread project file holds the
# new tree, and every layer file is still there as ogrinfo reads it.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide and a row 70 pixels high.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/columbus.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
for name in columbus baltim; do
  for ext in shp shx dbf; do cp "$shapes/$name.$ext" "$project/"; done
done
cat > "$scratch/trees.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"species":"oak"},"geometry":{"type":"Point","coordinates":[8,12]}},
{"type":"Feature","properties":{"species":"birch"},"geometry":{"type":"Point","coordinates":[9,13]}}
]}
JSON
cat > "$scratch/paths.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"kind":"trail"},"geometry":{"type":"LineString","coordinates":[[7,11],[9,13]]}}
]}
JSON
ogr2ogr -f "ESRI Shapefile" "$project/trees.shp" "$scratch/trees.json" || { echo "FAIL: ogr2ogr"; exit 1; }
ogr2ogr -f "ESRI Shapefile" "$project/paths.shp" "$scratch/paths.json" || { echo "FAIL: ogr2ogr"; exit 1; }
rvp="$project/SampleProject.rvp"
cat > "$rvp" <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=8.5
	North=12.7
	Begin VectorShp
		Name=Columbus
		Source=columbus.shp
		Visible=1
	End VectorShp
	Begin VectorShp
		Name=Baltim
		Source=baltim.shp
		Visible=1
	End VectorShp
	Begin LayerGroup
		Name=Forest
		Visible=1
		Begin VectorShp
			Name=Trees
			Source=trees.shp
			Visible=1
		End VectorShp
		Begin LayerGroup
			Name=Inner
			Visible=1
			Begin VectorShp
				Name=Paths
				Source=paths.shp
				Visible=1
			End VectorShp
		End LayerGroup
	End LayerGroup
End Project
RVP

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

tree() { $python "$(dirname "$0")/project_tree.py" "$rvp"; }
tree_is() { [ "$(tree)" = "$1" ]; }
# Row k of the list is centred at 105 + 70 k: its visibility box at the
# left, its selection box at the right end, a group's zone just left of
# that. The tool bar is the bottom row, 70 pixels a button.
row() { echo $((105 + 70 * $1)); }
tools=825
[ "$(tree)" = "Columbus,Baltim,Forest[Trees,Inner[Paths]]" ] || fail "the project as written: $(tree)"

step "140,175,Layers entry"
shot listed
# Hide Columbus (row 0): the map redraws, the file is not written.
before=$(md5sum < "$rvp")
step "25,$(row 0),Columbus hidden"
[ "$(md5sum < "$rvp")" = "$before" ] || fail "hiding wrote the project file"
# Select Baltim and move it up: the project file is written, with the
# hidden flag.
step "258,$(row 1),Baltim selected"
step "175,$tools,Move Up"
until_done tree_is "Baltim,Columbus-,Forest[Trees,Inner[Paths]]" || fail "after the move: $(tree)"
# Select Columbus too and group both into a new group. The "Group" tool is
# past the panel's edge: the tool bar is dragged 200 pixels left first.
step "258,$(row 1),Columbus selected"
xdotool mousemove --window "$window" 260 $tools mousedown 1 mousemove --window "$window" 200 $tools \
  mousemove --window "$window" 120 $tools mousemove --window "$window" 60 $tools mouseup 1
until_done window_still
step "115,$tools,Grouping pop-up,window"
shot grouping
# The header's right end saves: a new group named "Group" at the end.
step "815,350,Grouping saved,window"
# The group's own list: Forest (now row 0) opened, Inner moved above Trees
# (written), then Trees removed from it (written again).
step "120,$(row 0),Forest content"
step "258,$(row 1),Inner selected"
step "175,$tools,Move Up in the group"
until_done tree_is "Forest[Inner[Paths],Trees],Group[Baltim,Columbus-]" || fail "after the group's move: $(tree)"
step "258,$(row 0),Inner deselected"
step "258,$(row 1),Trees selected"
step "105,$tools,Remove in the group"
until_done tree_is "Forest[Inner[Paths]],Group[Baltim,Columbus-]" || fail "after the removal: $(tree)"
# Closing the group's list shows the root again.
step "60,25,Forest content closed"
shot root
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"

# The layer files stay as they were: removal deletes no file.
count() { ogrinfo -so -al "$project/$1" 2> /dev/null | sed -n 's/^Feature Count: //p'; }
[ "$(count trees.shp)" = 2 ] || fail "trees.shp reads $(count trees.shp) features"
[ "$(count columbus.shp)" = 49 ] || fail "columbus.shp reads $(count columbus.shp) features"
[ $status -eq 0 ] || { tree; tail -n 20 "$scratch/out.txt"; }
app_stop
exit $status

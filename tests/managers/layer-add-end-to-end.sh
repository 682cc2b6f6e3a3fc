#!/usr/bin/env bash
# Adding and creating layers in the running program, in a real X server:
# the menu's "Layers", then "File" picks a GeoJSON file, a GDAL-made MIF and a broken
# file in a folder under the project's (two rows, the broken one refused; the
# next "File" starts in that folder), then "New"
# saves a new point shapefile; "Online" lists the server of the WMS list and
# "New" saves a WMS layer, then point layers in MIF and GeoJSON. The reread
# project file lists the layers and ogrinfo opens the new files with 0
# features, the default fields and the map's system. Last, a shapefile from another folder
# dropped on the open manager by the X drag-and-drop protocol
# (tests/app/xdnd_drop.c) adds a row, names the file in the project and
# brings its far-off extent onto the map.
set -u
program=$1
drop=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/columbus.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
for ext in shp shx dbf; do cp "$shapes/columbus.$ext" "$project/"; done
# The files to pick lie in a folder of their own, so that the next "File"
# shows whether that folder was remembered.
picks="$project/more"
mkdir -p "$picks"
cp "$shapes/cycle_hire.geojson" "$picks/a_cycle.geojson"
ogr2ogr -f "MapInfo File" "$picks/wheat.mif" "$shapes/wheat.shp" || { echo "FAIL: ogr2ogr"; exit 1; }
head -c 300 "$picks/a_cycle.geojson" > "$picks/broken.geojson"
# A WMS server list of one server on loopback (nothing is fetched here).
mkdir -p "$RAVOLIN_DATA_ROOT"
printf 'Begin WMS Data\n\tName=Loopback Ortho\n\tURL=http://127.0.0.1:9/wms\n\tLayerNames=ortho\nEnd\n' \
  > "$RAVOLIN_DATA_ROOT/Ravolin.wms"
rvp="$project/SampleProject.rvp"
cat > "$rvp" <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=-84
	North=39.5
	Begin VectorShp
		Name=Columbus
		Source=columbus.shp
		Visible=1
	End VectorShp
End Project
RVP

xvfb_start
# New layers as shapefiles: the setting is written before the program starts.
app_start "$program"
app_window
app_wait_settings
app_stop
sed -i 's/^\(\s*NewLayerType=\).*/\15/' "$RAVOLIN_DATA_ROOT/Ravolin.settings"
grep -q "NewLayerType=5" "$RAVOLIN_DATA_ROOT/Ravolin.settings" || fail "the format setting was not written"
app_start "$program"
app_window
until_done window_still

tree() { $python "$(dirname "$0")/project_tree.py" "$rvp"; }
tree_is() { [ "$(tree)" = "$1" ]; }
tools=825
press_until_page 140 175 || fail "Layers entry"
shot listed
before=$(tree)
# The selector lists the project folder, folders first, one entry a row (70
# pixels, from 140); a folder row opens the folder, a file row has its check
# box at the right; the header's right end adds the checked files.
step "105,$tools,File"
step "140,175,folder more"
step "255,175,a_cycle checked"
step "255,245,broken checked"
step "255,315,wheat checked"
shot selector
step "250,25,Add,window"
until_done tree_is "wheat,a_cycle,$before" || fail "after the adding: $(tree)"
grep -q "broken.geojson" "$scratch/out.txt" "$rvp" && fail "the broken file reached the project"
shot added
# New: the proposed name, a point layer, a shapefile (the setting); the
# header's right end saves it.
step "35,$tools,New"
shot create
step "250,25,Create,window"
new_shp() { ls "$project" | sed -n 's/^\([0-9]\{6\}[-_][0-9]\{4\}\)\.shp$/\1/p' | head -n1; }
# The save renames its temporary files into place: wait for the ".shp".
until_done eval '[ -n "$(new_shp)" ]' || fail "no new shapefile in $(ls "$project")"
new=$(new_shp)
until_done tree_is "$new,wheat,a_cycle,$before" || fail "after the creation: $(tree)"
info=$(ogrinfo -so -al "$project/$new.shp" 2>&1)
echo "$info" | grep -q "Feature Count: 0" || fail "the new layer: $info"
echo "$info" | grep -q "Point" || fail "the new layer is no point layer: $info"
echo "$info" | grep -q "^ID: Integer" || fail "the new layer has no default fields: $info"
# The new set declares the map's system: the project names none, so the
# map is on the web map's Mercator.
srs() { gdalsrsinfo -o proj4 "$1" 2> /dev/null | grep .; }
map_srs=$(srs EPSG:3857)
[ -n "$map_srs" ] && [ "$(srs "$project/$new.prj")" = "$map_srs" ] \
  || fail "the new shapefile declares $(srs "$project/$new.prj"), not $map_srs"
[ "$(ogrinfo -so -al "$picks/wheat.mif" 2>/dev/null | sed -n "s/^Feature Count: //p")" = 500 ] || fail "wheat.mif changed"
# Online: the panel lists the services; the WMS section opens on the
# server of the list file, and the header closes the panel.
step "175,$tools,Online"
step "140,165,WMS section"
shot online
# The section shows one server row (the button's colour) under its header.
$python - "$xwd_py" "$scratch/online.xwd" <<'PY' || fail "the WMS section lists no server"
import sys
sys.path.insert(0, __import__("os").path.dirname(sys.argv[1]))
import xwd
img = xwd.load(sys.argv[2])
r, g, b = xwd.pixel(img, 270, 255)
sys.exit(0 if g > r + 20 and g > b + 20 else 1)
PY
step "140,25,Close online"
# New, kind WMS from the type list, saved: the layer goes to the end of the
# tree and into the saved project.
step "35,$tools,New"
step "258,188,Type list,window"
step "480,490,WMS,window"
shot create_wms
step "250,25,Create WMS,window"
wms_added() { tree | grep -Eq "^$new,wheat,a_cycle,$before,[0-9]{6}[-_][0-9]{4}\$"; }
until_done wms_added || fail "after the WMS layer: $(tree)"
grep -q "Begin RasterWMS" "$rvp" || fail "no WMS layer in the project"
# The new layer's panel opened; its header closes it.
step "60,35,WMS panel closed"
# New point layers in MIF and GeoJSON from the format list (the kind back
# to Point first): ogrinfo opens each with no features.
created() { ls "$project" | sed -n "s/^\([0-9]\{6\}[-_][0-9]\{4\}\.$1\)\$/\1/p" | head -n1; }
for pick in "490,mif" "630,json"; do
  y=${pick%,*} ext=${pick#*,}
  step "35,$tools,New $ext"
  step "258,188,Type list,window"
  step "480,140,Point,window"
  step "258,258,Format list,window"
  step "480,$y,Format $ext,window"
  step "250,25,Create $ext,window"
  until_done eval '[ -n "$(created $ext)" ]' || fail "no new .$ext file in $(ls "$project")"
  file=$(created $ext)
  info=$(ogrinfo -so -al "$project/$file" 2>&1)
  echo "$info" | grep -q "Feature Count: 0" || fail "the new $ext layer: $info"
  [ "$ext" = mif ] && { echo "$info" | grep -q "^ID: Integer" || fail "the new MIF layer has no default fields: $info"; }
  # The project is saved after the layer file is made.
  until_done grep -q "Source=.*$file" "$rvp" || fail "the project does not name $file"
  # GeoJSON holds longitude and latitude, and says so by having no "crs".
  want=$map_srs
  [ "$ext" = json ] && want=$(srs EPSG:4326)
  [ "$(srs "$project/$file")" = "$want" ] || fail "the new $ext layer declares $(srs "$project/$file"), not $want"
done
# The drop: baltim lies far outside the view, so only the zoom to the added
# extent draws its points on the map.
mkdir -p "$scratch/dropped"
for ext in shp shx dbf; do cp "$shapes/baltim.$ext" "$scratch/dropped/"; done
# Pixels of the map (right of the left panel) off its most common colour.
marks() {
  shot "$1"
  $python - "$xwd_py" "$scratch/$1.xwd" <<'PY'
import sys
sys.path.insert(0, __import__("os").path.dirname(sys.argv[1]))
import xwd
img = xwd.load(sys.argv[2])
counts = xwd.colours(img, (400, 150, img[0] - 100, img[1] - 150))
print(sum(counts.values()) - max(counts.values()))
PY
}
until_done window_still
before_drop=$(marks before_drop)
eval "$(xdotool getwindowgeometry --shell "$window")"
"$drop" "$window" $((X + 800)) $((Y + 400)) "$scratch/dropped/baltim.shp" > "$scratch/drop.txt" 2>&1 \
  || fail "the drop was not taken: $(cat "$scratch/drop.txt")"
until_done eval 'tree | grep -q "^baltim,"' || fail "the dropped shapefile gave no row: $(tree)"
grep -q "Source=.*baltim.shp" "$rvp" || fail "the project does not name the dropped file"
[ "$(ogrinfo -so -al "$scratch/dropped/baltim.shp" 2>/dev/null | sed -n "s/^Feature Count: //p")" = 211 ] \
  || fail "ogrinfo does not read the dropped file"
zoomed() { [ "$(marks dropped)" -gt $((before_drop + 200)) ]; }
until_done zoomed || fail "the map did not zoom to the dropped layer ($before_drop, then $(marks dropped) marked pixels)"
# The next "File" starts in the remembered folder: its first row is then
# a_cycle, which a press on the row adds at once (in the project folder the
# row would be the folder).
step "105,$tools,File again"
step "140,175,first row"
until_done eval 'tree | grep -q "^a_cycle,baltim,"' || fail "File did not start in the picked folder: $(tree)"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tree; tail -n 20 "$scratch/out.txt"; }
app_stop
exit $status

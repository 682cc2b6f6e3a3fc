#!/usr/bin/env bash
# Export, merge, compress and upload of selected layers in the running
# program, in a real X server: the menu's "Layers" lists two ogr2ogr-made
# point shapefiles, one of which has a record marked deleted in its DBF.
# Both rows selected, Export as GeoJSON writes Oaks_export.json and
# Wells_export.json, which ogrinfo reads like their sources; Merge (the
# format stays GeoJSON) writes All.json, whose count is the sum of the live
# records; Compress rewrites the shapefiles, whose counts are then what
# ogrinfo's REPACK leaves; Upload picks a OneDrive folder listed by a
# stand-in relay on the loopback address, which then holds each layer's
# files.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide and a row 70 pixels high.
set -u
program=$1
source_dir=$2
source "$source_dir/tests/support/xvfb_common.sh"
needs ogr2ogr ogrinfo

xvfb_start
$python "$source_dir/tests/support/fake_drive_relay.py" > "$scratch/port.txt" &
relay_pid=$!
on_exit "kill $relay_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the relay did not start"; exit 1; }
relay="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() {
  $python -c 'import sys, urllib.request
data = sys.stdin.buffer.read() if sys.argv[2] == "post" else None
sys.stdout.write(urllib.request.urlopen(sys.argv[1], data, timeout=60).read().decode())' "$relay$1" "${2:-post}"
}
echo '{"path":"","items":[["F1","folder","2024-01-02 03:04:05Z","0","Field"]]}' | control /control/items \
  > /dev/null || fail "the listing"

mkdir -p "$RAVOLIN_DATA_ROOT"
printf 'Begin Settings\n\tDriveRelayUrl=%s/hu/api/\nEnd\n' "$relay" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
printf 'R-stored' > "$RAVOLIN_DATA_ROOT/rv-one-drive-api.txt"
project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
printf 'id,kind,x,y\n1,oak,8,12\n2,ash,9,13\n3,elm,8.5,12.5\n4,yew,8.2,12.2\n' > "$scratch/oaks.csv"
printf 'id,depth,x,y\n1,12.5,8.1,12.1\n2,7.25,8.7,12.9\n3,30,8.9,12.3\n' > "$scratch/wells.csv"
for name in oaks wells; do
  ogr2ogr -f "ESRI Shapefile" "$project/$name.shp" "$scratch/$name.csv" -oo X_POSSIBLE_NAMES=x \
    -oo Y_POSSIBLE_NAMES=y -oo AUTODETECT_TYPE=YES || { echo "FAIL: ogr2ogr $name"; exit 1; }
done
# The second tree is marked deleted in the DBF: ogrinfo still counts it,
# our reader leaves it out, and a compress drops it from the files.
$python - "$project/oaks.dbf" <<'PY' || { echo "FAIL: the deleted mark"; exit 1; }
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
header, record = struct.unpack("<HH", d[8:12])
d[header + record] = ord("*")
open(sys.argv[1], "wb").write(d)
PY
mkdir -p "$scratch/repack"
cp "$project"/oaks.* "$scratch/repack/"
ogrinfo "$scratch/repack/oaks.shp" -sql "REPACK oaks" > /dev/null 2>&1
count() { ogrinfo -ro -so -al "$1" 2> /dev/null | sed -n 's/^Feature Count: //p'; }
[ "$(count "$project/oaks.shp")" = 4 ] || fail "the deleted record is not counted by ogrinfo"
repacked=$(count "$scratch/repack/oaks.shp")
[ "$repacked" = 3 ] || fail "REPACK leaves $repacked"

rvp="$project/SampleProject.rvp"
cat > "$rvp" <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=8.5
	North=12.7
	Begin VectorShp
		Name=Oaks
		Source=oaks.shp
		Visible=1
	End VectorShp
	Begin VectorShp
		Name=Wells
		Source=wells.shp
		Visible=1
	End VectorShp
End Project
RVP

app_start "$program"
app_window
app_wait_settings
until_done window_still

row() { echo $((105 + 70 * $1)); }
tools=825
select_both() {
  step "258,$(row 0),Oaks selected"
  step "258,$(row 1),Wells selected"
}
# The tool bar with a selection: Desel. all, Remove, Move Up, Move Down,
# Group, Export, Compress, Merge, Upload, 70 pixels each; it is dragged left
# to bring the later ones into the panel.
# Two drags scroll it to its end, where Export, Compress, Merge and Upload
# are the four buttons in the panel.
tools_to_end() { drag_left $tools; drag_left $tools; }
save=250,25

press_until_page 140 175 || fail "the menu's Layers"
shot listed

# Export both as GeoJSON: the format's enumeration pop-up, its "JSON" row.
select_both
tools_to_end
step "35,$tools,Export panel"
step "258,187,Format list,window"
step "600,640,JSON chosen,window"
step "$save,Exported"
shot exported
for name in oaks wells; do
  out="$project/${name}_export.json"
  # The export writes on after the panel's step: wait for the file.
  until_done test -s "$out" || { fail "no ${name}_export.json"; continue; }
  # The live records with their values, as ogrinfo lists them.
  values() {
    ogrinfo -ro -al -q "$1" 2> /dev/null | grep -E '^  (id|kind|depth) ' \
      | awk -F' = ' '{ split($1, k, " "); v = $2; if (v ~ /^[0-9.]+$/) v = v + 0; print k[1] "=" v }'
  }
  [ "$(values "$out")" = "$(values "$project/$name.shp")" ] \
    || fail "$name: the export reads $(values "$out" | tr '\n' ' ') against $(values "$project/$name.shp" | tr '\n' ' ')"
done

# Merge both into "merged" (GeoJSON stays chosen), added at the top.
select_both
tools_to_end
step "175,$tools,Merge panel"
step "140,105,Name keyboard,window"
xdotool type --delay 40 merged
act_and_wait "the name typed" xdotool key Return
step "$save,Merged"
shot merged
# The merge writes on the worker after the panel's step, through the
# temporary-file save: the file is whole once it is there.
until_done test -s "$project/merged.json" || fail "no merged.json"
live=$(( $(ogrinfo -ro -al -q "$project/oaks.shp" 2> /dev/null | grep -c '^OGRFeature') \
  + $(count "$project/wells.shp") ))
[ "$(count "$project/merged.json")" = "$live" ] || fail "merged.json holds $(count "$project/merged.json"), not $live"
# Two 2D layers merge into a 2D one: no height is invented.
kind=$(ogrinfo -ro -so -al "$project/merged.json" 2> /dev/null | sed -n 's/^Geometry: //p')
[ "$kind" = "Point" ] || fail "merged.json holds $kind geometries, its sources 2D points"

# The same two merged into a shapefile (the format's list, its "SHP" row),
# not added to the map, so the rows stay: its points are 2D as theirs.
step "258,$(row 1),Oaks selected to merge"
step "258,$(row 2),Wells selected to merge"
tools_to_end
step "175,$tools,Merge panel again"
step "140,105,Name keyboard again,window"
xdotool type --delay 40 merged2
act_and_wait "the name typed" xdotool key Return
step "258,187,Format list of the merge,window"
step "600,290,SHP chosen,window"
step "258,245,Not added"
step "$save,Merged again"
until_done test -s "$project/merged2.dbf" || fail "no merged2.shp"
kind=$(ogrinfo -ro -so -al "$project/merged2.shp" 2> /dev/null | sed -n 's/^Geometry: //p')
[ "$kind" = "Point" ] || fail "merged2.shp holds $kind geometries, its sources 2D points"
[ "$(count "$project/merged2.shp")" = "$live" ] || fail "merged2.shp holds $(count "$project/merged2.shp"), not $live"

# Compress the two (now rows 1 and 2): the question's OK.
step "258,$(row 1),Oaks selected"
step "258,$(row 2),Wells selected"
tools_to_end
step "105,$tools,Compress question,window"
step "580,500,Compressed,window"
# The files are rewritten after the step's screen change: waited for.
until_done eval '[ "$(count "$project/oaks.shp")" = "$repacked" ]' \
  || fail "oaks.shp holds $(count "$project/oaks.shp"), REPACK $repacked"
[ "$(count "$project/wells.shp")" = 3 ] || fail "wells.shp holds $(count "$project/wells.shp")"

# Upload both into the drive's folder "Field": its box, then save.
step "258,$(row 1),Oaks selected again"
step "258,$(row 2),Wells selected again"
tools_to_end
step "245,$tools,OneDrive folders"
step "258,$(row 1),Field checked"
step "$save,Upload started"
members=$(cd "$project" && ls oaks.* wells.* | grep -E '\.(shp|shx|dbf|prj|cpg)$')
uploaded() { [ "$(control /control/uploads get | wc -l)" = "$(echo "$members" | wc -l)" ]; }
until_done uploaded || fail "the relay holds: $(control /control/uploads get)"
for name in oaks wells; do
  for ext in shp shx dbf prj cpg; do
    sum=$(sha256sum < "$project/$name.$ext" | cut -d' ' -f1)
    control /control/uploads get | grep -q "^$name.$ext [0-9]* $sum " || fail "$name.$ext not uploaded as it is"
  done
done
control /control/requests get | grep -q "parent=F1&token=R-stored" || fail "the uploads went elsewhere"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The project manager in the running program, in a real X server: the
# menu's "Projects" lists the working folder (the data root); project A,
# holding an ogr2ogr-made shapefile, opens with its layer drawn on the map
# (and written back by the silent save); "New", "Area survey" in SHP with
# "WGS 84 / UTM zone 33N" chosen in the projection search makes the folder,
# the project file in that system and Area.shp (ogrinfo) and opens the
# layer manager, the map drawn anew at once; B opens from the list; C, cut
# short, is refused with a card naming the file and its last line, and is
# never written over; A.rvp dropped on the window by the
# X drag-and-drop protocol (tests/app/xdnd_drop.c) opens A again; a restart
# opens A, the last project, with its layer on screen. The folder button's
# menu shows the search input, whose phrase filters the rows.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide and a row 70 pixels high; the map starts at x 281, y 70.
set -u
program=$1
drop=$2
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
# A layer without a class draws nothing: the block gives it a fill.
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
		Begin Class
			Visible=1
			Fill=3001
			FillColor=-12080
			Line=2001
			LineColor=-16777216
		End Class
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

# The map's middle (x 810, y 430) lies inside A's 2 x 1.5 km polygon at
# 1:50000: its fill colour (R 208, G 208, B 255) shows there.
centre() { shot centre; $python -c "import sys; sys.path.insert(0, '$(dirname "$xwd_py")'); from xwd import load, pixel; print(*pixel(load('$scratch/centre.xwd'), 810, 430))"; }
a_drawn() { [ "$(centre)" = "208 208 255" ]; }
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
# The folder button's right square opens its menu at the press; "Show
# search" puts the search input (y 245) above the rows. The phrase "samp"
# leaves the folder Old (315) and SampleProject (385), where A stood
# unfiltered; the menu hides the search again.
step "245,175,Folder menu,window"
step "300,270,Show search,window"
step "140,245,Search phrase,window"
xdotool type --window "$window" --delay 80 "samp"
xdotool key --window "$window" Return
until_done window_still
shot searched
open_row 385 "$root/SampleProject/SampleProject.rvp" || fail "the search did not leave SampleProject in A's place"
until_done window_still
step "245,175,Folder menu again,window"
step "300,270,Hide search,window"
# Rows: the folder Old first (y 245), then A (315), B (385), C (455).
open_row 315 "$root/A/A.rvp" || fail "A was not opened: $(grep LastProject "$root/Ravolin.settings")"
until_done window_still
until_done a_drawn || fail "A's layer is not on the map: $(centre)"

# New, Area survey (row 4 of the New page): the create panel's header
# saves at its right end.
step "35,105,New tab"
step "140,385,Area survey"
shot create
# The projection row opens the selector; its search finds the zone, whose
# WGS 84 row (the second) is chosen and closes the selector.
step "140,245,Projection"
step "140,105,Search"
xdotool type --window "$window" --delay 80 "UTM zone 33N"
xdotool key --window "$window" Return
until_done window_still
step "140,315,WGS 84 / UTM zone 33N"
shot zone
step "250,35,Create saved"
new="$root/NewProject"
until_done test -s "$new/NewProject.rvp" || fail "no project file"
until_done test -f "$new/Area.shp" || fail "no Area.shp"
info=$(ogrinfo -so "$new/Area.shp" Area 2>&1)
echo "$info" | grep -q "Feature Count: 0" || fail "Area.shp: $info"
echo "$info" | grep -q "Polygon" || fail "Area.shp is no polygon layer: $info"
grep -q "Name=Area" "$new/NewProject.rvp" || fail "the project holds no Area layer: $(cat "$new/NewProject.rvp")"
grep -q "EpsgCode=32633" "$new/NewProject.rvp" || fail "the project is not in UTM zone 33N: $(grep -A3 'Begin Projection' "$new/NewProject.rvp")"
# A was loaded with its layer: the silent save before the creation wrote
# the tree it held back into its file.
grep -q "Source=sites.shp" "$root/A/A.rvp" || fail "A lost its layer: $(cat "$root/A/A.rvp")"
until_done last_project "$new/NewProject.rvp" || fail "the new project is not the current one"
# The new project is drawn at once: A's fill leaves the map untouched.
until_done eval '! a_drawn' || fail "A is still drawn after the new project was created"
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
until_done window_still

# C, cut inside its layer block, opens from the list: its card names the
# file and the line where reading stopped; C stays as it was written.
cp "$root/C/C.rvp" "$scratch/C.rvp"
xdotool mousemove --window "$window" 140 455 click 1
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 430 75 945 135 | tr -d ' \n'; }
# Its last line, as python counts the lines of the file (tesseract may
# drop the dot of ".rvp"); the whole sentence is waited for, so one stray
# read is looked at again.
last=$($python -c 'import sys; print(open(sys.argv[1], "rb").read().count(b"\n"))' "$root/C/C.rvp")
until_done eval 'text=$(card_text c-card); case "$text" in *Fileisdamaged*root/C/C*rvp,endsatline${last}:alayerblock*) true ;; *) false ;; esac' \
  || fail "no card names the cut project C and its line $last: $text"
cmp -s "$root/C/C.rvp" "$scratch/C.rvp" || fail "the failed load changed C: $(cat "$root/C/C.rvp")"
# A.rvp dropped on the map while the project list is open opens A.
eval "$(xdotool getwindowgeometry --shell "$window")"
"$drop" "$window" $((X + 800)) $((Y + 400)) "$root/A/A.rvp" > "$scratch/drop.txt" 2>&1 || fail "the drop was not taken: $(cat "$scratch/drop.txt")"
until_done last_project "$root/A/A.rvp" || fail "the dropped A.rvp was not opened: $(grep LastProject "$root/Ravolin.settings")"
until_done a_drawn || fail "the dropped A is not drawn: $(centre)"
grep -q "East=1" "$root/B/B.rvp" || fail "B lost its view when A was dropped: $(cat "$root/B/B.rvp")"

cmp -s "$root/C/C.rvp" "$scratch/C.rvp" || fail "C was written over after its failed load: $(cat "$root/C/C.rvp")"
# A restart opens the last project, A, with its layer.
app_stop
app_start "$program"
app_window
until_done a_drawn || fail "the restart did not show A: $(centre)"
last_project "$root/A/A.rvp" || fail "the last project changed at the restart"
grep -q "Source=sites.shp" "$root/A/A.rvp" || fail "A lost its layer: $(cat "$root/A/A.rvp")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

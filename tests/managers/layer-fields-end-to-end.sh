#!/usr/bin/env bash
# The Attributes page of a shapefile's panel in the running program, in a
# real X server: the menu's "Layers", the layer, Attributes; the second
# field marked by its row's right-hand square, moved up, then deleted; after
# each save ogrinfo reads the fields in the new order and the same values.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, rows 70 pixels high from 140, the tool bar's 70-pixel
# buttons at 825.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogrinfo > /dev/null || { echo "FAIL: ogrinfo is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/columbus.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
for ext in shp shx dbf; do cp "$shapes/columbus.$ext" "$project/"; done
cat > "$project/SampleProject.rvp" <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=8.5
	North=12.7
	Begin VectorShp
		Name=Columbus
		Source=columbus.shp
		Visible=1
		Edit=1
	End VectorShp
End Project
RVP
shp="$project/columbus.shp"
names() { ogrinfo -so -al "$shp" 2> /dev/null | sed -n 's/^\([A-Z_]*\): [A-Za-z0-9]* (.*)$/\1/p' | tr '\n' ' '; }
# The CRIME and AREA values of every feature, in feature order.
values() { ogrinfo -q -al -sql 'SELECT CRIME, AREA FROM columbus' "$shp" 2> /dev/null | grep ' = '; }
before_values=$(values)
[ -n "$before_values" ] || fail "ogrinfo read no values"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

step() { $python "$(dirname "$xwd_py")/panel_steps.py" "$window" /dev/null "$1" || fail "$1"; }
tabs_left() {
  xdotool mousemove --window "$window" 260 105 mousedown 1 mousemove --window "$window" 200 105 \
    mousemove --window "$window" 120 105 mousemove --window "$window" 40 105 mouseup 1
  until_done window_still
}
tools=825
press_until_page 140 175 || fail "Layers entry"
step "140,105,Columbus panel"
tabs_left
step "105,105,Attributes tab"
shot fields
# PERIMETER's right-hand square: the mark shows Delete, Move Up, Move Down
# and Calculate beside New field, Geom. fields and Select all.
step "262,245,PERIMETER marked"
shot marked
# Four tools fit; a drag to the left shows Delete, Move Up, Move Down and
# Calculate at 35, 105, 175 and 245.
xdotool mousemove --window "$window" 260 $tools mousedown 1 mousemove --window "$window" 200 $tools \
  mousemove --window "$window" 120 $tools mousemove --window "$window" 40 $tools mouseup 1
until_done window_still
step "105,$tools,Move Up"
moved() { [ "$(names | cut -d' ' -f1-3)" = "PERIMETER AREA COLUMBUS_" ]; }
until_done moved || fail "after Move Up ogrinfo lists: $(names)"
[ "$(values)" = "$before_values" ] || fail "the values changed with the move"
step "35,$tools,Delete"
deleted() { [ "$(names | cut -d' ' -f1-2)" = "AREA COLUMBUS_" ]; }
until_done deleted || fail "after Delete ogrinfo lists: $(names)"
[ "$(values)" = "$before_values" ] || fail "the values changed with the delete"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

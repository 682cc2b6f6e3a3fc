#!/usr/bin/env bash
# A retype the values would not survive, in the running program, in a real
# X server: NY8's AREAKEY holds texts like 36007000100, past an Int's 32
# bits. The menu's "Layers", the layer, Attributes, AREAKEY's editor, the
# type Int picked and saved: the editor refuses, and ogrinfo reads AREAKEY
# as the String it was with every value as it was.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, rows 70 pixels high from 140.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/NY8_utm18.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
for ext in shp shx dbf prj; do cp "$shapes/NY8_utm18.$ext" "$project/"; done
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
{ cat <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=400000
	North=4700000
	Begin VectorShp
		Name=NY8
		Source=NY8_utm18.shp
		Visible=1
		Edit=1
	End VectorShp
RVP
sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp" | tr -d '\r'
echo "End Project"
} > "$project/SampleProject.rvp"
shp="$project/NY8_utm18.shp"
keys() { ogrinfo -q -al -sql 'SELECT AREAKEY FROM NY8_utm18' "$shp" 2> /dev/null | grep ' = '; }
before=$(keys)
[ -n "$before" ] || fail "ogrinfo read no values"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still
trace() { [ -n "${E2E_TRACE:-}" ] && xwd -id "$window" -silent > "$E2E_TRACE/$1.xwd"; true; }

press_until_page 140 175 || fail "Layers entry"
step "140,105,NY8 panel"
tabs_left
step "105,105,Attributes tab"
trace fields
step "100,245,AREAKEY editor"
trace editor
step "140,540,Type list"
trace types
step "500,213,Int,window"
step "252,25,Save AREAKEY,window"
trace saved
# The editor stays open over the warning; nothing was written.
ogrinfo -so -al "$shp" 2> /dev/null | grep -qx 'AREAKEY: String (80.0)' \
  || fail "AREAKEY was retyped: $(ogrinfo -so -al "$shp" 2> /dev/null | grep AREAKEY)"
[ "$(keys)" = "$before" ] || fail "AREAKEY's values changed"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

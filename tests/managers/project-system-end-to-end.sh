#!/usr/bin/env bash
# A change of the project's coordinate system in the running program (Xvfb)
# that would leave layers behind: a UTM 18N project holds NY8 tracts as a
# shapefile whose ".prj" says 18N, the same tracts in one that says 17N, one
# without a ".prj" and a lon/lat GeoJSON. Changing to 17N asks first and
# names the 18N shapefile and the GeoJSON (read by tesseract), not the
# other two; Cancel keeps the project in 18N, OK takes it to 17N (the
# saved project file).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
for tool in ogr2ogr tesseract; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/NY8_utm18.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }
shots=${RAVOLIN_E2E_SHOTS:-}
snap() { shot "$1"; [ -n "$shots" ] && convert "xwd:$scratch/$1.xwd" "$shots/$1.png" 2> /dev/null; true; }

project="$RAVOLIN_DATA_ROOT/Site"
mkdir -p "$project"
few="SELECT * FROM NY8_utm18 WHERE FID < 5"
ogr2ogr -t_srs EPSG:32618 "$project/eighteen.shp" "$shapes/NY8_utm18.shp" -sql "$few" || { echo "FAIL: ogr2ogr"; exit 1; }
ogr2ogr -t_srs EPSG:32617 "$project/seventeen.shp" "$shapes/NY8_utm18.shp" -sql "$few" || { echo "FAIL: ogr2ogr"; exit 1; }
ogr2ogr -t_srs EPSG:32618 "$project/bare.shp" "$shapes/NY8_utm18.shp" -sql "$few" || { echo "FAIL: ogr2ogr"; exit 1; }
rm -f "$project/bare.prj"
ogr2ogr -f GeoJSON -t_srs EPSG:4326 "$project/lonlat.geojson" "$shapes/NY8_utm18.shp" -sql "$few" \
  || { echo "FAIL: ogr2ogr"; exit 1; }
grep -q 'UTM_Zone_18N' "$project/eighteen.prj" && grep -q 'UTM_Zone_17N' "$project/seventeen.prj" \
  || { echo "FAIL: the fixtures' .prj files do not name their zones"; exit 1; }
rvp="$project/Site.rvp"
{
  printf 'Begin Project\n\tName=Site\n\tScale=100000\n\tEast=423800\n\tNorth=4663000\n'
  for name in eighteen seventeen bare; do
    printf '\tBegin VectorShp\n\t\tName=%s\n\t\tSource=%s.shp\n\t\tVisible=1\n\tEnd VectorShp\n' $name $name
  done
  printf '\tBegin VectorGeoJson\n\t\tName=lonlat\n\t\tSource=lonlat.geojson\n\t\tVisible=1\n\tEnd VectorGeoJson\n'
  sed -n '/Begin Projection/,/End Projection/p' "$(dirname "$0")/layer-placed-end-to-end.sh"
  echo "End Project"
} > "$rvp"
grep -q "EpsgCode=32618" "$rvp" || { echo "FAIL: the project is not in 18N"; exit 1; }
printf 'Begin Settings\n\tLastProject=%s\nEnd\n' "$rvp" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still
step() { $python "$(dirname "$0")/../support/panel_steps.py" "$window" /dev/null "$1" || fail "$1"; }
text_of() { $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" $2 $3 $4 $5; }
epsg() { tr -d '\r' < "$rvp" | sed -n 's/^\t\tEpsgCode=//p' | head -n1; }

# Opens the editor from the Current page and picks UTM zone 17N: the question comes.
ask_17n() {
  press_until_page 105 105 || fail "Projects did not open"
  until_done window_still
  # The manager opens again on the page it showed last.
  [ -n "${1:-}" ] || step "245,105,Current tab"
  step "140,630,Projection"
  step "35,105,Select tab"
  step "140,175,Search"
  xdotool type --window "$window" --delay 80 "WGS 84 / UTM zone 17N"
  xdotool key --window "$window" Return
  until_done window_still
  # The second row of the answers is the system itself (the first is the datum's).
  until_done window_still
  step "140,385,WGS 84 / UTM zone 17N,window"
  until_done window_still
  snap question
}
# The question stands over the page: a header, a row for each of the two
# layers named, then OK (left) and Cancel (right).
ok=70,535
cancel=210,535

ask_17n
seen=$(text_of question 0 0 1340 860)
echo "$seen" | grep -qi "Change system" || fail "no question before the change: $seen"
echo "$seen" | grep -q "eighteen" || fail "the 18N shapefile is not named: $seen"
echo "$seen" | grep -q "lonlat" || fail "the lon/lat GeoJSON is not named: $seen"
echo "$seen" | grep -q "seventeen" && fail "the 17N shapefile is named: $seen"
echo "$seen" | grep -q "bare" && fail "the shapefile without a .prj is named: $seen"
step "$cancel,Cancel,window"
step "60,25,Projects closed"
until_done eval '[ "$(epsg)" = 32618 ]' || fail "Cancel changed the system: $(epsg)"

ask_17n again
step "$ok,OK,window"
step "60,25,Projects closed again"
until_done eval '[ "$(epsg)" = 32617 ]' || fail "OK did not take the project to 17N: $(epsg)"

kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

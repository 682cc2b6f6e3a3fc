#!/usr/bin/env bash
# Every vector format the program reads, dropped on the open layer manager
# of a UTM 18N project and of a WGS 84 longitude/latitude one (Xvfb): five
# NY8 tracts made by ogr2ogr as a shapefile with its ".prj", MIF in lon/lat
# and in UTM, GeoJSON and DXF, each of its own tracts. Each drop adds a row
# and zooms the map to the layer: the centre the project file keeps (saved
# with the next drop's row; a last file only saves it) is the middle of the
# extent that ogr2ogr gives the same tracts in the project's system.
set -u
program=$1
drop=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/NY8_utm18.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }
catalogue="$(dirname "$0")/../../Userdir/Projection/Grid.txt"

files="$scratch/files"
mkdir -p "$files"
# Each file holds its own five tracts, so that each drop moves the map
# elsewhere: file n the tracts from 40 n on.
few() { echo "SELECT * FROM NY8_utm18 WHERE FID >= $((40 * $1)) AND FID < $((40 * $1 + 5))"; }
make() {
  local n=$1
  shift
  # DXF keeps no attributes: ogr2ogr says so for each, and goes on.
  ogr2ogr "$@" "$shapes/NY8_utm18.shp" -sql "$(few $n)" 2> "$scratch/make.txt" \
    || { echo "FAIL: ogr2ogr $*: $(cat "$scratch/make.txt")"; exit 1; }
}
make 0 -t_srs EPSG:32618 "$files/t_shp.shp"
make 1 -f "MapInfo File" -t_srs EPSG:4326 "$files/t_mifll.mif"
make 2 -f "MapInfo File" -t_srs EPSG:32618 "$files/t_mifutm.mif"
make 3 -f GeoJSON -t_srs EPSG:4326 "$files/t_json.geojson"
# A DXF names no system: its numbers are taken as the map's own, so each
# project gets one in its own system.
make 4 -f DXF -t_srs EPSG:32618 "$files/t_dxf18.dxf"
make 5 -f DXF -t_srs EPSG:4326 "$files/t_dxfll.dxf"
cp "$files/t_json.geojson" "$files/t_end.geojson"
number() { case $1 in t_shp*) echo 0;; t_mifll*) echo 1;; t_mifutm*) echo 2;; t_json*) echo 3;; t_dxf18*) echo 4;; *) echo 5;; esac; }

# The project's Projection block, from the catalogue's row of the EPSG code.
projection() {
  $python - "$catalogue" "$1" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8")]
head = rows[0]
row = next(r for r in rows[1:] if len(r) > 1 and r[1] == sys.argv[2])
print("\tBegin Projection")
for key, value in zip(head, row):
    if key not in ("TypeOld", "Proj4"):
        print("\t\t%s=%s" % (key, value))
print("\tEnd Projection")
PY
}
# The extent of file $2's tracts in EPSG $1, by ogr2ogr (full precision).
extent_of() {
  rm -f "$scratch/middle.gpkg"
  ogr2ogr -f GPKG -t_srs "EPSG:$1" "$scratch/middle.gpkg" "$shapes/NY8_utm18.shp" -sql "$(few $2)" 2> /dev/null
  $python -c "
from osgeo import ogr
data = ogr.Open('$scratch/middle.gpkg')
x0, x1, y0, y1 = data.GetLayer(0).GetExtent()
print(repr(x0), repr(y0), repr(x1), repr(y1))"
}

# One project: its EPSG code, the tolerance of the centre, and the files.
run_project() {
  epsg=$1 tolerance=$2
  shift 2
  local name last=
  local project="$RAVOLIN_DATA_ROOT/P$epsg"
  rvp="$project/P$epsg.rvp"
  mkdir -p "$project"
  { printf 'Begin Project\n\tName=P%s\n\tScale=5000\n\tEast=0\n\tNorth=0\n' "$epsg"; projection "$epsg"
    echo "End Project"; } > "$rvp"
  printf 'Begin Settings\n\tLastProject=%s\nEnd\n' "$rvp" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
  app_start "$program"
  app_window
  until_done window_still
  press_until_page 140 175 || { fail "P$epsg: Layers entry"; app_stop; return; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  for name in "$@"; do
    "$drop" "$window" $((X + 800)) $((Y + 400)) "$files/$name" > "$scratch/drop.txt" 2>&1 \
      || { fail "P$epsg: the drop of $name was not taken: $(cat "$scratch/drop.txt")"; continue; }
    until_done eval '$python "$(dirname "$0")/project_tree.py" "$rvp" | grep -q "^${name%.*}"' \
      || { fail "P$epsg: $name gave no row: $($python "$(dirname "$0")/project_tree.py" "$rvp")"; continue; }
    # The project is saved as the drop adds the row, before the zoom: the
    # view of one drop is in the file with the next row.
    [ -n "$last" ] && check "$last"
    last=$name
    # The last file only saves the view of the one before.
    [ "$name" = t_end.geojson ] && last=
  done
  kill -0 "$app_pid" 2> /dev/null || fail "P$epsg: the program ended"
  app_stop
}
check() {
  local extent
  extent=$(extent_of "$epsg" "$(number "$1")")
  centred "$rvp" "$tolerance" $extent \
    || fail "P$epsg: $1 is not centred where ogr2ogr puts it: $(centred "$rvp" "$tolerance" $extent -v)"
}
centred() {
  $python - "$@" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8-sig").read()
east = float(re.search(r"^\s*East=(\S+)", text, re.M).group(1))
north = float(re.search(r"^\s*North=(\S+)", text, re.M).group(1))
tolerance = float(sys.argv[2])
x0, y0, x1, y1 = map(float, sys.argv[3:7])
if len(sys.argv) > 7:
    print("centre", east, north, "ogr2ogr", (x0 + x1) / 2, (y0 + y1) / 2)
sys.exit(0 if abs(east - (x0 + x1) / 2) <= tolerance and abs(north - (y0 + y1) / 2) <= tolerance else 1)
PY
}

step() { $python "$(dirname "$0")/../support/panel_steps.py" "$window" /dev/null "$1" || fail "$1"; }
xvfb_start
run_project 32618 0.001 t_shp.shp t_mifll.mif t_mifutm.mif t_json.geojson t_dxf18.dxf t_end.geojson
run_project 4326 1e-8 t_shp.shp t_mifll.mif t_mifutm.mif t_json.geojson t_dxfll.dxf t_end.geojson
exit $status

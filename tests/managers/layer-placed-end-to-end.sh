#!/usr/bin/env bash
# Layers in another system than the map's, added in the running program
# (Xvfb) to a UTM 18N project: the NY8 tracts turned into lon/lat GeoJSON
# and MIF by ogr2ogr. The GeoJSON is picked by "Layers", "File", made
# editable and given a new field through its Attributes page, which saves
# it: ogrinfo then reads every vertex as it was (1e-9 degree). The MIF,
# dropped on the manager first, zooms the map to it: the centre the project
# file keeps is the middle of the tracts' UTM extent that ogrinfo gives.
# Last, a 3D point and a 3D polygon whose crs names EPSG:4979 are dropped
# and read.
set -u
program=$1
drop=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/NY8_utm18.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
picks="$project/more"
mkdir -p "$picks" "$scratch/dropped"
ogr2ogr -f "MapInfo File" -t_srs EPSG:4326 "$scratch/dropped/tracts_mif.mif" "$shapes/NY8_utm18.shp" || { echo "FAIL: ogr2ogr"; exit 1; }
ogr2ogr -f GeoJSON -t_srs EPSG:4326 "$picks/tracts.geojson" "$shapes/NY8_utm18.shp" \
  || { echo "FAIL: ogr2ogr"; exit 1; }
# Heights above the ellipsoid in a GeoJSON whose crs names EPSG:4979, as
# ogr2ogr writes every 3D WGS 84 one: a point and a polygon.
printf 'WKT,name,kind\n"POINT Z (-75.91 42.1 251.125)",mast,1\n' > "$scratch/point3d.csv"
printf 'WKT,name,kind\n"POLYGON Z ((-75.9 42.1 250.5,-75.8 42.1 262.25,-75.8 42.2 270.125,-75.9 42.1 250.5))",field,2\n' \
  > "$scratch/poly3d.csv"
for name in point3d poly3d; do
  ogr2ogr -f GeoJSON -a_srs EPSG:4979 "$scratch/dropped/$name.geojson" "$scratch/$name.csv" \
    -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO || { echo "FAIL: ogr2ogr $name"; exit 1; }
  grep -q 'EPSG::4979' "$scratch/dropped/$name.geojson" || { echo "FAIL: $name names no EPSG:4979"; exit 1; }
done
rvp="$project/SampleProject.rvp"
cat > "$rvp" <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=420000
	North=4730000
	Begin Projection
		GridId=132618
		EpsgCode=32618
		EpsgCode2=4326
		Region=World
		Country=World
		GridName=WGS 84 / UTM zone 18N
		Type=TM
		Lon0=-75
		Lat0=0
		Lat1=0
		Lat2=0
		GridScale=0.9996
		FalseEasting=500000
		FalseNorthing=0
		DatumName=WGS84
		SemiMajorAxis=6378137
		InvFlattening=298.257223563
		SouthBoundLat=0
		NorthBoundLat=84
		WestBoundLon=-78
		EastBoundLon=-72
		EllipsoidName=WGS 84
		UnitScale=1
		VertScale=1
	End Projection
End Project
RVP
# Every vertex of a file, in order, as ogrinfo reads it.
vertices() { ogrinfo -q -al "$1" 2> /dev/null | grep -E '^ *(MULTI)?POLYGON' > "$2"; }
vertices "$scratch/dropped/tracts_mif.mif" "$scratch/mif_before.txt"
vertices "$picks/tracts.geojson" "$scratch/json_before.txt"
[ -s "$scratch/mif_before.txt" ] && [ -s "$scratch/json_before.txt" ] || { echo "FAIL: ogrinfo read no polygons"; exit 1; }
same_vertices() {
  vertices "$1" "$scratch/after.txt"
  $python - "$2" "$scratch/after.txt" <<'PY'
# A writer may start a ring elsewhere or turn it: the normalized shapes
# must agree vertex for vertex.
import sys
from shapely import wkt
def shapes(path):
    return [wkt.loads(line).normalize() for line in open(path)]
a, b = shapes(sys.argv[1]), shapes(sys.argv[2])
same = all(len(x.wkt) and x.equals_exact(y, 1e-9) for x, y in zip(a, b))
worst = max((x.hausdorff_distance(y) for x, y in zip(a, b)), default=0)
print(len(a), "and", len(b), "shapes, worst", worst)
sys.exit(0 if a and len(a) == len(b) and (same or worst <= 1e-9) else 1)
PY
}
field_listed() { ogrinfo -so -al "$1" 2> /dev/null | grep -q '^Height: '; }

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

tree() { $python "$(dirname "$0")/project_tree.py" "$rvp"; }
tools=825
# The first layer made editable and a new field "Height" on its Attributes page, saved; the
# header's left end goes back to the list.
add_field() {
  step "140,105,$1 panel"
  # The panel opens on the page last shown: after an Attributes page,
  # General first.
  if [ -n "${2:-}" ]; then
    tabs_left
    step "35,105,$1 General tab"
  fi
  # A layer is added read-only: its General page's Edit row opens it.
  step "257,385,$1 Edit"
  tabs_left
  step "105,105,$1 Attributes tab"
  step "35,$tools,$1 New field"
  type_field_name Height
  step "252,25,$1 Save Height"
}

press_until_page 140 175 || fail "Layers entry"
eval "$(xdotool getwindowgeometry --shell "$window")"
"$drop" "$window" $((X + 800)) $((Y + 400)) "$scratch/dropped/tracts_mif.mif" > "$scratch/drop.txt" 2>&1 \
  || fail "the drop was not taken: $(cat "$scratch/drop.txt")"
until_done eval 'tree | grep -qx "tracts_mif"' || fail "the dropped MIF gave no row: $(tree)"
same_vertices "$scratch/dropped/tracts_mif.mif" "$scratch/mif_before.txt" || fail "the dropped MIF changed"
step "105,$tools,File"
step "140,175,folder more"
step "255,175,tracts checked"
step "250,25,Add,window"
until_done eval 'tree | grep -qx "tracts,tracts_mif"' || fail "the GeoJSON gave no row: $(tree)"
add_field tracts
until_done field_listed "$picks/tracts.geojson" || fail "no Height in the saved GeoJSON"
same_vertices "$picks/tracts.geojson" "$scratch/json_before.txt" || fail "the saved GeoJSON's vertices moved"
step "60,35,back to the list"
cp "$rvp" "$scratch/view.rvp"

# The 3D files (crs EPSG:4979) dropped: each is read and gives a row.
for name in point3d poly3d; do
  "$drop" "$window" $((X + 800)) $((Y + 400)) "$scratch/dropped/$name.geojson" > "$scratch/drop.txt" 2>&1 \
    || fail "the drop of $name was not taken: $(cat "$scratch/drop.txt")"
  until_done eval 'tree | grep -q "^$name,"' || fail "the dropped $name gave no row: $(tree)"
done
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
# The drop zoomed to the layer, and the field's save kept the view: the
# centre in the project file is the middle of the UTM extent (within a metre of ogrinfo's on the original tracts).
extent=$(ogrinfo -so -al "$shapes/NY8_utm18.shp" | sed -n 's/^Extent: (\(.*\), \(.*\)) - (\(.*\), \(.*\))$/\1 \2 \3 \4/p')
$python - "$scratch/view.rvp" $extent <<'PY' || fail "the map is not centred on the dropped layer"
import re, sys
text = open(sys.argv[1]).read()
east = float(re.search(r"^\s*East=(\S+)", text, re.M).group(1))
north = float(re.search(r"^\s*North=(\S+)", text, re.M).group(1))
x0, y0, x1, y1 = map(float, sys.argv[2:6])
print("centre", east, north, "expected", (x0 + x1) / 2, (y0 + y1) / 2)
sys.exit(0 if abs(east - (x0 + x1) / 2) < 1 and abs(north - (y0 + y1) / 2) < 1 else 1)
PY
[ $status -eq 0 ] || { tree; tail -n 20 "$scratch/out.txt"; }
exit $status

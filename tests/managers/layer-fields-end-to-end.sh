#!/usr/bin/env bash
# The Attributes page of a shapefile's panel in the running program, in a
# real X server: the menu's "Layers", the layer, Attributes; the second
# field marked by its row's right-hand square, moved up, then deleted; after
# each save ogrinfo reads the fields in the new order and the same values.
# Then the first field deleted too, a new field "Height" typed and made
# Real, the geometry fields added (Area and Perimeter), Height given the
# area as its calculated value and recalculated: ogrinfo lists Height as
# Real (10.2) and the fields in their order, and Area and Height agree with
# shapely's areas of the polygons (8,820 of them, copies of one file's).
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, rows 70 pixels high from 140, the tool bar's 70-pixel
# buttons at 825.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/columbus.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
# The file's 49 polygons 180 times side by side, each copy 10 units further
# east: more rows than a press measures on one thread.
/usr/bin/python3 - "$shapes/columbus.shp" "$project/columbus.shp" << 'PY' || { echo "FAIL: the copies were not written"; exit 1; }
import sys
from osgeo import ogr
ogr.UseExceptions()
src = ogr.Open(sys.argv[1])
layer = src.GetLayer(0)
out = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[2])
copy = out.CreateLayer("columbus", None, ogr.wkbPolygon)
defn = layer.GetLayerDefn()
for i in range(defn.GetFieldCount()):
    copy.CreateField(defn.GetFieldDefn(i))
for k in range(180):
    layer.ResetReading()
    for feat in layer:
        g = feat.GetGeometryRef().Clone()
        for r in range(g.GetGeometryCount()):
            ring = g.GetGeometryRef(r)
            for p in range(ring.GetPointCount()):
                ring.SetPoint_2D(p, ring.GetX(p) + 10 * k, ring.GetY(p))
        f = ogr.Feature(copy.GetLayerDefn())
        f.SetFrom(feat)
        f.SetGeometry(g)
        copy.CreateFeature(f)
out = None
PY
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# A projected map, and vertices kept to 8 decimals: areas are plane areas
# of the file's polygons, as shapely computes them.
{ cat <<'RVP'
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
		GeomDec=8
	End VectorShp
RVP
sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp" | tr -d '\r'
echo "End Project"
} > "$project/SampleProject.rvp"
shp="$project/columbus.shp"
names() { ogrinfo -so -al "$shp" 2> /dev/null | sed -n 's/^\([A-Za-z_]*\): [A-Za-z0-9]* (.*)$/\1/p' | tr '\n' ' '; }
# The CRIME and AREA values of every feature, in feature order.
values() { ogrinfo -q -al -sql 'SELECT CRIME, AREA FROM columbus' "$shp" 2> /dev/null | grep ' = '; }
before_values=$(values)
[ -n "$before_values" ] || fail "ogrinfo read no values"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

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

# AREA goes too, so that the geometry fields keep their own names.
step "262,175,AREA marked"
step "245,$tools,Delete AREA"
deleted2() { [ "$(names | cut -d' ' -f1)" = "COLUMBUS_" ]; }
until_done deleted2 || fail "after the second Delete ogrinfo lists: $(names)"
kept=$(names)

# New field: the name typed over the proposed one, the type picked from
# the list (its Real row at 500,283), saved by the header's right end.
step "35,$tools,New field"
type_field_name Height
step "140,468,Type list"
step "500,283,Real,window"
step "252,25,Save Height"
height_real() { ogrinfo -so -al "$shp" 2> /dev/null | grep -qx 'Height: Real (10.2)'; }
until_done height_real || fail "ogrinfo does not list Height as Real (10.2): $(names)"

# Geom. fields, OK in the confirmation over the map.
step "105,$tools,Geom. fields"
step "550,453,OK,window"
geometry() { [ "$(names)" = "${kept}Height Area Perimeter " ]; }
until_done geometry || fail "after Geom. fields ogrinfo lists: $(names)"

# The list's end: Height's row at 615. Its calculated value stepped from
# Null by drags to the right, six items and four: Area.
list_up() {
  xdotool mousemove --window "$window" 140 740 mousedown 1 mousemove --window "$window" 140 600 \
    mousemove --window "$window" 140 400 mousemove --window "$window" 140 200 mousemove --window "$window" 140 160 \
    mouseup 1
  until_done window_still
}
list_up; list_up; list_up
step "100,615,Height editor"
enum_right() {
  xdotool mousemove --window "$window" 30 468 mousedown 1
  for x in $*; do xdotool mousemove --window "$window" "$x" 468; done
  xdotool mouseup 1
  until_done window_still
}
enum_right 70 110 150 190 230 270
enum_right 70 110 150 190
step "252,25,Save the calculated value"
until_done grep -q 'Calculate=Area' "$project/SampleProject.rvp" || fail "the project file does not hold Height's calculation"
# Height marked, the tool bar dragged to show Calculate, the panel saved.
step "262,615,Height marked"
xdotool mousemove --window "$window" 260 $tools mousedown 1 mousemove --window "$window" 200 $tools \
  mousemove --window "$window" 120 $tools mousemove --window "$window" 40 $tools mouseup 1
until_done window_still
step "245,$tools,Calculate,window"
step "920,348,Recalculate,window"
recalculated() { ogrinfo -q -al -sql 'SELECT Height FROM columbus' "$shp" 2> /dev/null | grep -q 'Height (Real) = 0\.[0-9]'; }
until_done recalculated || fail "Height was not recalculated"

# Area and Height against shapely on the polygons as saved.
ogrinfo -q -al "$shp" 2> /dev/null > "$scratch/features.txt"
$python - "$scratch/features.txt" << 'PY' || fail "the areas disagree with shapely"
import re, sys
from shapely import wkt
feats, cur = [], None
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith("OGRFeature"):
        cur = {}
        feats.append(cur)
    m = re.match(r"^(Area|Height) \(Real\) = (.*)$", line)
    if m and cur is not None:
        cur[m.group(1)] = float(m.group(2))
    if re.match(r"^(MULTI)?POLYGON", line) and cur is not None:
        cur["shapely"] = wkt.loads(line).area
bad = [f for f in feats if abs(f["Area"] - f["shapely"]) > 0.0051 or f["Height"] != f["Area"]]
print(len(feats), "features,", len(bad), "disagree", bad[:3])
sys.exit(1 if len(feats) != 49 * 180 or bad else 0)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

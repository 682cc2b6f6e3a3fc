#!/usr/bin/env bash
# A change of the project's coordinate system in the running program (Xvfb)
# that would leave layers behind: a UTM 18N project, written by hand with its
# Projection block before the layers, holds NY8 tracts as a shapefile whose
# ".prj" says 18N, the same tracts in one that says 17N, one without a
# ".prj", a lon/lat GeoJSON and an 18N GeoTIFF under them. Changing to 17N
# asks first and names the 18N shapefile and the GeoJSON (read by
# tesseract), not the other two; Cancel keeps the project in 18N. OK
# reprojects: the project goes to 17N (the saved project, which still lists every layer): the
# 18N shapefile is rewritten with a 17N ".prj" and the vertices ogr2ogr
# gives the old one in 17N (1 mm), the other shapefiles are left as they
# were, and a tract corner lies under the same place of the raster as
# before (cs2cs).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr tesseract cs2cs gdal_create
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
# An 18N image of 20 m pixels over the tracts, with its world file.
gdal_create -q -of GTiff -ot Byte -bands 1 -burn 200 -outsize 600 600 -a_srs EPSG:32618 \
  -a_ullr 417000 4670000 429000 4658000 -co TFW=YES "$project/under.tif" || { echo "FAIL: gdal_create"; exit 1; }
kept="$scratch/kept"
mkdir -p "$kept"
cp "$project"/eighteen.* "$project"/seventeen.* "$project"/bare.* "$kept/"
rvp="$project/Site.rvp"
{
  printf 'Begin Project\n\tName=Site\n\tScale=100000\n\tEast=423800\n\tNorth=4663000\n'
  sed -n '/Begin Projection/,/End Projection/p' "$(dirname "$0")/layer-placed-end-to-end.sh"
  printf '\tBegin RasterTif\n\t\tName=under\n\t\tSource=under.tif\n\t\tVisible=1\n\tEnd RasterTif\n'
  for name in eighteen seventeen bare; do
    printf '\tBegin VectorShp\n\t\tName=%s\n\t\tSource=%s.shp\n\t\tVisible=1\n\tEnd VectorShp\n' $name $name
  done
  printf '\tBegin VectorGeoJson\n\t\tName=lonlat\n\t\tSource=lonlat.geojson\n\t\tVisible=1\n\tEnd VectorGeoJson\n'
  echo "End Project"
} > "$rvp"
grep -q "EpsgCode=32618" "$rvp" || { echo "FAIL: the project is not in 18N"; exit 1; }
printf 'Begin Settings\n\tLastProject=%s\nEnd\n' "$rvp" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"

xvfb_start
app_start "$program"
app_window
app_wait_settings
text_of() { $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" $2 $3 $4 $5; }
epsg() { tr -d '\r' < "$rvp" | sed -n 's/^\t\tEpsgCode=//p' | head -n1; }

# Each wait is on what the next step reads: on a loaded machine a still
# window may only mean the program has not drawn yet.
seen_in() { # a box's text holds $5 (case aside), in a fresh shot
  shot look && text_of look $1 $2 $3 $4 | tr '\n' ' ' | grep -qi "$5"
}
# Opens the editor from the Current page and picks UTM zone 17N: the question comes.
ask_17n() {
  local at
  press_until_page 105 105 || fail "Projects did not open"
  until_done label_place Import 0 70 280 140 > /dev/null || fail "no tabs"
  # The manager opens again on the page it showed last.
  [ -n "${1:-}" ] || step "245,105,Current tab"
  until_done eval 'at=$(label_place Projection 0 140 280 790)' || fail "the Current page shows no Projection row"
  step "140,${at#* },Projection"
  step "35,105,Select tab"
  step "140,175,Search"
  xdotool type --window "$window" --delay 80 "WGS 84 / UTM zone 17N"
  # The text is typed into the keyboard's field over the map.
  until_done label_place "UTM zone" 320 185 1020 290 > /dev/null || fail "the keyboard does not show the typed text"
  xdotool key --window "$window" Return
  # The second row of the answers is the system itself (the first is the datum's).
  until_done seen_in 0 350 280 420 "UTM zone" || fail "the search did not answer: $(text_of look 0 140 280 420)"
  step "140,385,WGS 84 / UTM zone 17N,window"
  until_done seen_in 0 0 1340 860 "Change system" || fail "no question before the change: $(text_of look 0 0 1340 860)"
  cp "$scratch/look.xwd" "$scratch/question.xwd"
  [ -n "$shots" ] && convert "xwd:$scratch/question.xwd" "$shots/question.png" 2> /dev/null
  true
}
# The question stands over the page: a header, a row for each of the two
# layers named, then OK (left: reproject them) and Cancel (right).
ok=70,535
cancel=210,535

ask_17n
seen=$(text_of question 0 0 1340 860)
echo "$seen" | grep -q "eighteen" || fail "the 18N shapefile is not named: $seen"
echo "$seen" | grep -q "lonlat" || fail "the lon/lat GeoJSON is not named: $seen"
echo "$seen" | grep -q "seventeen" && fail "the 17N shapefile is named: $seen"
echo "$seen" | grep -q "bare" && fail "the shapefile without a .prj is named: $seen"
step "$cancel,Cancel,window"
step "60,25,Projects closed"
until_done eval '[ "$(epsg)" = 32618 ]' || fail "Cancel changed the system: $(epsg)"

ask_17n again
step "$ok,OK reprojects,window"
step "60,25,Projects closed again"
until_done eval '[ "$(epsg)" = 32617 ]' || fail "OK did not take the project to 17N: $(epsg)"
until_done eval 'grep -qi "UTM_Zone_17N" "$project/eighteen.prj"' \
  || fail "the 18N shapefile's .prj was not rewritten: $(cat "$project/eighteen.prj")"
layers=$($python "$(dirname "$0")/project_tree.py" "$rvp" | tr ',\n' '  ')
for name in under eighteen seventeen bare lonlat; do
  echo " $layers" | grep -q " $name" || fail "the saved project lost $name: $layers"
done
for name in seventeen bare; do
  for part in shp dbf; do
    cmp -s "$kept/$name.$part" "$project/$name.$part" || fail "$name.$part was rewritten"
  done
done
# What ogr2ogr makes of the old 18N set in 17N, vertex for vertex.
ogr2ogr -t_srs EPSG:32617 "$scratch/expected.shp" "$kept/eighteen.shp" || fail "ogr2ogr of the kept set"
corner=$($python - "$project/eighteen.shp" "$scratch/expected.shp" "$kept/eighteen.shp" <<'PY'
import sys
from osgeo import ogr
ogr.UseExceptions()
def vertices(path):
    data = ogr.Open(path)
    layer = data.GetLayer(0)
    out = []
    for feature in layer:
        g = feature.GetGeometryRef()
        for ring in range(g.GetGeometryCount()):
            r = g.GetGeometryRef(ring)
            out += [(r.GetX(i), r.GetY(i)) for i in range(r.GetPointCount())]
    return layer.GetSpatialRef(), out
srs, got = vertices(sys.argv[1])
_, want = vertices(sys.argv[2])
srs.AutoIdentifyEPSG()
if srs.GetAuthorityCode(None) != "32617":
    sys.exit("the rewritten set's system is %s" % srs.GetAuthorityCode(None))
if len(got) != len(want):
    sys.exit("%d vertices, ogr2ogr has %d" % (len(got), len(want)))
worst = max(max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(got, want))
if worst > 0.001:
    sys.exit("a vertex is %.4f m from where ogr2ogr puts it" % worst)
print(*vertices(sys.argv[3])[1][0])
PY
)
[ $? -eq 0 ] || fail "the rewritten 18N shapefile: $corner"
# The corner's pixel in the image as made (18N), and where the project's
# world of the image now puts that pixel, against cs2cs of the corner.
moved=$(echo "$corner" | cs2cs -f %.4f EPSG:32618 EPSG:32617)
$python - "$rvp" "$corner" "$moved" <<'PY' || fail "the image no longer lies under the tracts"
import re, sys
text = open(sys.argv[1], encoding="utf-8-sig").read()
block = re.search(r"Begin RasterTif(.*?)End RasterTif", text, re.S).group(1)
w = {k: float(v) for k, v in re.findall(r"World_([A-F])=(\S+)", block)}
x, y = map(float, sys.argv[2].split())
col, row = (x - 417000) / 20 - 0.5, (4670000 - y) / 20 - 0.5
ex, ey = map(float, sys.argv[3].split()[:2])
gx = w["A"] * col + w["B"] * row + w["C"]
gy = w["D"] * col + w["E"] * row + w["F"]
print("image", gx, gy, "cs2cs", ex, ey)
sys.exit(0 if abs(gx - ex) <= 10 and abs(gy - ey) <= 10 else 1)
PY

kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# Heights and declared systems survive an attribute edit (Xvfb): a WGS 84 /
# UTM 32N project holds a GeoJSON of UTM numbers without a "crs" member, a
# GeoJSON whose "crs" names UTM 31N, a GeoJSON of degrees, a PolygonZ
# shapefile and a DXF drawing of a 3D polyline and point, every one with
# heights of many digits. In each, the second record's note (the drawing's
# Label) is changed in the attribute table's one-field editor and saved. Read back with GDAL's python reader: the edited note, every other
# value, every height to the last digit, the positions where they were
# (cs2cs for the converted file) and a system ogrinfo names: UTM 32N for
# the file of the map's numbers, WGS 84 for the GeoJSON of degrees and the
# one converted from its own "crs" (written in degrees, the format's system). The
# window is 1000x900, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../../support/xvfb_common.sh"
needs ogr2ogr ogrinfo cs2cs
catalogue="$(dirname "$0")/../../../Userdir/Projection/Grid.txt"
window_place 1000 900
project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project" "$scratch/before"
cat > "$project/plain.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1,"note":"a"},"geometry":{"type":"Point","coordinates":[295012.125,5630020.5,101.123456789]}},
{"type":"Feature","properties":{"id":2,"note":"b"},"geometry":{"type":"Point","coordinates":[295100.25,5630100.75,-3.0000001]}}
]}
JSON
cat > "$project/named.json" <<'JSON'
{"type":"FeatureCollection","crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::32631"}},"features":[
{"type":"Feature","properties":{"id":1,"note":"a"},"geometry":{"type":"Polygon","coordinates":[[[718101.5,5616561.305,210.987654321],[718207.491,5616565.726,211.5],[718167.524,5616675.418,212.0625],[718101.5,5616561.305,210.987654321]]]}},
{"type":"Feature","properties":{"id":2,"note":"b"},"geometry":{"type":"Point","coordinates":[718155.711,5616619.245,0.1]}}
]}
JSON
cat > "$project/deg.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1,"note":"a"},"geometry":{"type":"LineString","coordinates":[[6.1,50.8,99.87654321],[6.11,50.81,98.1234567891],[6.12,50.805,97.000001]]}},
{"type":"Feature","properties":{"id":2,"note":"b"},"geometry":{"type":"LineString","coordinates":[[6.13,50.8,1e-05],[6.14,50.81,1234.56789]]}}
]}
JSON
printf '%s\n' 'WKT,id,note' \
  '"POLYGON Z ((295000.5 5630000.25 55.123456789,295100.5 5630000.25 56.5,295100.5 5630100.25 57.0625,295000.5 5630000.25 55.123456789))",1,a' \
  '"POLYGON Z ((295200 5630000 -12.3456789,295300 5630000 -12.5,295300 5630100 -13.75,295200 5630000 -12.3456789))",2,b' \
  > "$scratch/z.csv"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32632 -nlt POLYGONZ "$project/shpz.shp" "$scratch/z.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO || { echo "FAIL: ogr2ogr"; exit 1; }
printf '%s\n' 'WKT,Layer' \
  '"LINESTRING Z (295000.5 5630000.25 55.123456789,295100.5 5630000.25 56.5,295150.75 5630100.25 57.0625)",a' \
  '"POINT Z (295200 5630000 -12.3456789)",b' > "$scratch/d.csv"
ogr2ogr -f DXF "$project/dxfz.dxf" "$scratch/d.csv" -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO \
  || { echo "FAIL: ogr2ogr DXF"; exit 1; }
cp "$project"/*.json "$project"/shpz.* "$project"/dxfz.dxf "$scratch/before/"
layers="VectorGeoJson,Plain,plain.json VectorGeoJson,Named,named.json VectorGeoJson,Deg,deg.json VectorShp,Shpz,shpz.shp VectorDxf,Dxfz,dxfz.dxf"
{ printf 'Begin Project\n\tName=Site\n\tScale=20000\n\tEast=295100\n\tNorth=5630050\n'
  for l in $layers; do
    IFS=, read -r kind name file <<< "$l"
    printf '\tBegin %s\n\t\tName=%s\n\t\tSource=%s\n\t\tVisible=1\n\t\tEdit=1\n\tEnd %s\n' "$kind" "$name" "$file" "$kind"
  done
  awk -F'\t' 'NR == 1 { for (k = 1; k <= NF; ++k) name[k] = $k; next }
    $1 == 132632 { print "\tBegin Projection"; for (k = 1; k <= NF; ++k) print "\t\t" name[k] "=" $k
      print "\tEnd Projection" }' "$catalogue"
  echo "End Project"
} > "$project/SampleProject.rvp"

xvfb_start
app_open "$program"
window_still
trace() { [ -n "${E2E_TRACE:-}" ] && shot "$1" && convert "xwd:$scratch/$1.xwd" "$E2E_TRACE/$1.png"; true; }
# The tool bar of the Info set: Info, Find (two units), Measure, Table.
click "the table" 595 865
row=270
for l in $layers; do
  IFS=, read -r kind name file <<< "$l"
  # The panel's rows: the "Table" header, the info layer selector, the grid
  # (a header row, then one row per record; note is the second column).
  click "the info layer selector for $name" 860 105
  click "$name" 400 $row
  # The drawing's own fields: its Label, the fifth column.
  column=770
  [ "$kind" = VectorDxf ] && column=940
  act_and_wait "the held note of $name" xdotool mousemove --window "$window" $column 224 mousedown 1
  # A long press is a held button: 0.6 s makes it one.
  sleep 1
  window_still
  xdotool mouseup 1
  window_still
  trace "editor-$name"
  click "the note keyboard of $name" 500 485
  xdotool key --window "$window" ctrl+a
  keys "the typed note of $name" z
  enter "the note of $name taken"
  click "Save $name" 645 405
  trace "saved-$name"
  row=$((row + 70))
done
# Saves are written after the panel closes: stop only once every file holds
# its new note, or the stop could cut the last one short.
saved() {
  local l kind name file
  for l in $layers; do
    IFS=, read -r kind name file <<< "$l"
    # A shapefile's notes are in its table.
    file=${file%.shp}
    [ "$kind" = VectorShp ] && file=$file.dbf
    cmp -s "$project/$file" "$scratch/before/$file" && return 1
  done
  return 0
}
until_done saved || fail "a layer's file was not written after its Save"
app_stop

/usr/bin/python3 - "$scratch/before" "$project" <<'PY' || fail "a saved layer lost a height, a value, a position or its system"
import json, math, subprocess, sys
from osgeo import ogr, osr
before, after = sys.argv[1], sys.argv[2]
def features(path):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    srs = layer.GetSpatialRef()
    out = []
    for f in layer:
        g = f.GetGeometryRef()
        points = []
        def walk(geometry):
            if geometry.GetGeometryCount():
                for k in range(geometry.GetGeometryCount()):
                    walk(geometry.GetGeometryRef(k))
            else:
                points.extend(geometry.GetPoint(k) for k in range(geometry.GetPointCount()))
        walk(g)
        keys = f.keys()
        out.append((f.GetField("id") if "id" in keys else None, f.GetField("note") if "note" in keys else None,
                     points))
    code = None
    if srs is not None:
        srs.AutoIdentifyEPSG()
        code = srs.GetAuthorityCode(None)
    return out, code
def cs2cs(points, source):
    text = "".join("%.6f %.6f\n" % (x, y) for x, y, z in points)
    run = subprocess.run(["cs2cs", "-f", "%.12f", "EPSG:%d" % source, "EPSG:4326"], input=text,
                         capture_output=True, text=True).stdout.split("\n")
    return [(float(l.split()[1]), float(l.split()[0])) for l in run if l.strip()]
bad = 0
# GDAL names a GeoJSON of degrees WGS 84 (4326), or WGS 84 3D (4979) when
# all its features have heights.
degrees = ("4326", "4979")
for name, codes, converted in (("plain.json", ("32632",), None), ("named.json", degrees, 32631),
                               ("deg.json", degrees, None), ("shpz.shp", ("32632",), None),
                               ("dxfz.dxf", (None,), None)):
    old, _ = features("%s/%s" % (before, name))
    new, got_code = features("%s/%s" % (after, name))
    problems = []
    if got_code not in codes:
        problems.append("system %s, not EPSG:%s" % (got_code, codes[0]))
    # A drawing has no note field of GDAL's: its heights are what it is read for.
    if not name.endswith(".dxf") and [(i, n) for i, n, _ in new] != [(old[0][0], old[0][1]), (old[1][0], "z")]:
        problems.append("values %s" % [(i, n) for i, n, _ in new])
    # An attribute edit of a shapefile rewrites only its table.
    written = name.replace(".shp", ".dbf")
    if open("%s/%s" % (before, written), "rb").read() == open("%s/%s" % (after, written), "rb").read():
        problems.append("not saved")
    if len(new) != len(old):
        problems.append("%d features, not %d" % (len(new), len(old)))
    for (_, _, p), (_, _, q) in zip(old, new):
        # Rings may start elsewhere or turn: each vertex by its nearest.
        want = cs2cs(p, converted) if converted else [(x, y) for x, y, z in p]
        for (x, y), (_, _, z) in zip(want, p):
            near = min(q, key=lambda r: math.hypot(r[0] - x, r[1] - y))
            # A millimetre: 1e-8 degree, or half the table's millimetre.
            limit = 1e-8 if codes is degrees else 0.0005
            if math.hypot(near[0] - x, near[1] - y) > limit or repr(near[2]) != repr(z):
                problems.append("vertex %r read back as %r" % ((x, y, z), near))
    print(name, "ok" if not problems else "; ".join(problems[:4]))
    if problems and "E2E_TRACE" in __import__("os").environ and name.endswith(".json"):
        print(open("%s/%s" % (after, name)).read()[:600])
    bad += bool(problems)
sys.exit(1 if bad else 0)
PY
exit $status

#!/bin/sh
# Makes the small shapefile fixtures of the vector format tests with ogr2ogr.
# Run from anywhere; writes into tests/data/formats/vector.
set -e
out="$(cd "$(dirname "$0")/../../data/formats/vector" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/points.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Oak","count":7,"height":12.5},"geometry":{"type":"Point","coordinates":[10,20]}},
{"type":"Feature","properties":{"name":"Birch","count":-3,"height":0.25},"geometry":{"type":"Point","coordinates":[30.5,-40.25]}},
{"type":"Feature","properties":{"name":"","count":0,"height":1e6},"geometry":{"type":"Point","coordinates":[0,0]}}
]}
JSON
cat > "$work/areas.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1},"geometry":{"type":"Polygon","coordinates":[[[0,0],[0,10],[10,10],[10,0],[0,0]],[[2,2],[8,2],[8,8],[2,8],[2,2]]]}},
{"type":"Feature","properties":{"id":2},"geometry":{"type":"MultiPolygon","coordinates":[[[[20,0],[20,5],[25,5],[20,0]]],[[[30,0],[30,5],[35,5],[30,0]]]]}}
]}
JSON
cat > "$work/lines.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"kind":"road"},"geometry":{"type":"LineString","coordinates":[[0,0,1],[5,5,2],[10,0,3]]}},
{"type":"Feature","properties":{"kind":"path"},"geometry":{"type":"MultiLineString","coordinates":[[[0,1,4],[1,1,5]],[[2,2,6],[3,3,7]]]}}
]}
JSON
for name in points areas; do
    rm -f "$out/$name".*
    ogr2ogr -f "ESRI Shapefile" -lco ENCODING=UTF-8 "$out/$name.shp" "$work/$name.geojson"
done
rm -f "$out"/lines.*
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=UTF-8 -lco SHPT=ARCZ "$out/lines.shp" "$work/lines.geojson"
rm -f "$out"/*.prj

# A ";" table with values that need Excel quoting.
cat > "$work/table.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Oak; old","note":"say \"hi\""},"geometry":null},
{"type":"Feature","properties":{"name":"Birch","note":"two\nlines"},"geometry":null},
{"type":"Feature","properties":{"name":"Elm","note":""},"geometry":null}
]}
JSON
rm -f "$out/table.csv"
ogr2ogr -f CSV -lco SEPARATOR=SEMICOLON "$out/table.csv" "$work/table.geojson"

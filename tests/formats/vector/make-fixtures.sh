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

# GeoJSON of every geometry and property kind, as ogr2ogr writes it.
cat > "$work/kinds.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Oak \"old\"","count":7,"height":12.5,"alive":true},"geometry":{"type":"Point","coordinates":[19.05,47.5]}},
{"type":"Feature","properties":{"name":"Row","count":-3,"height":1,"alive":false},"geometry":{"type":"MultiPoint","coordinates":[[19.1,47.1],[19.2,47.2]]}},
{"type":"Feature","properties":{"name":"Road","count":null,"height":0.125},"geometry":{"type":"LineString","coordinates":[[19,47,100],[19.5,47.5,120.5]]}},
{"type":"Feature","properties":{"name":"Paths","count":2},"geometry":{"type":"MultiLineString","coordinates":[[[18,46],[18.5,46.5]],[[18.6,46.6],[18.7,46.9]]]}},
{"type":"Feature","properties":{"name":"Lake","count":3},"geometry":{"type":"Polygon","coordinates":[[[10,40],[11,40],[11,41],[10,41],[10,40]],[[10.2,40.2],[10.2,40.8],[10.8,40.8],[10.8,40.2],[10.2,40.2]]]}},
{"type":"Feature","properties":{"name":"Isles","count":4},"geometry":{"type":"MultiPolygon","coordinates":[[[[20,40],[21,40],[21,41],[20,40]]],[[[22,40],[23,40],[23,41],[22,40]]]]}},
{"type":"Feature","properties":{"name":"Nothing","count":5},"geometry":null}
]}
JSON
rm -f "$out/kinds.geojson"
ogr2ogr -f GeoJSON -lco RFC7946=YES "$out/kinds.geojson" "$work/kinds.geojson"

# MIF/MID with every column type, a hole and a multi-part line, in cp1250.
cat > "$work/mif.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Tó \"kék\"","count":7,"height":12.5,"day":"2024-02-29","stamp":"2024-02-29T10:20:30"},"geometry":{"type":"Point","coordinates":[19.5,47.25]}},
{"type":"Feature","properties":{"name":"Út, 2","count":-3,"height":1.25,"day":"2001-01-02","stamp":"2001-01-02T00:00:00"},"geometry":{"type":"MultiLineString","coordinates":[[[18,46],[18.5,46.5]],[[19,46],[19.5,46],[19.5,46.5]]]}},
{"type":"Feature","properties":{"name":"Kert","count":3,"height":0.5,"day":null,"stamp":null},"geometry":{"type":"Polygon","coordinates":[[[10,40],[11,40],[11,41],[10,41],[10,40]],[[10.2,40.2],[10.2,40.8],[10.8,40.8],[10.8,40.2],[10.2,40.2]]]}}
]}
JSON
rm -f "$out/cp1250.mif" "$out/cp1250.mid"
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF -lco ENCODING=CP1250 "$out/cp1250.mif" "$work/mif.geojson"

# DXF with a hole, a 3D line and a text, as ogr2ogr writes it.
cat > "$work/dxf.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Layer":"Parcels"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[100,0],[100,100],[0,100],[0,0]],[[20,20],[20,80],[80,80],[80,20],[20,20]]]}},
{"type":"Feature","properties":{"Layer":"Roads"},"geometry":{"type":"LineString","coordinates":[[0,0,10],[50,50,20],[100,0,30]]}},
{"type":"Feature","properties":{"Layer":"Names","Text":"Kert"},"geometry":{"type":"Point","coordinates":[5,6]}}
]}
JSON
rm -f "$out/ogr.dxf"
ogr2ogr -f DXF "$out/ogr.dxf" "$work/dxf.geojson"

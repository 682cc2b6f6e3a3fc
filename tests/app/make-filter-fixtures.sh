#!/bin/sh
# Makes the layers of the filter request tests with ogr2ogr, and fills the
# last column of filters.txt with the count ogrinfo -where gives for each
# case's condition. Run from anywhere after changing the cases; writes into
# tests/data/app/filters. The columns of filters.txt, tab-separated: the
# layer's name in the project, its file, the layer ogrinfo reads, our
# condition, OGR's condition, the count.
set -e
out="$(cd "$(dirname "$0")/../data/app/filters" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/trees.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"species":"oak","height":12.5,"age":80},"geometry":{"type":"Point","coordinates":[10,20]}},
{"type":"Feature","properties":{"species":"birch","height":7.25,"age":30},"geometry":{"type":"Point","coordinates":[11,21]}},
{"type":"Feature","properties":{"species":"pine","height":18.0,"age":55},"geometry":{"type":"Point","coordinates":[12,22]}},
{"type":"Feature","properties":{"species":"oak","height":4.0,"age":12},"geometry":{"type":"Point","coordinates":[13,23]}},
{"type":"Feature","properties":{"species":"spruce","height":22.75,"age":95},"geometry":{"type":"Point","coordinates":[14,24]}},
{"type":"Feature","properties":{"species":"birch","height":15.5,"age":41},"geometry":{"type":"Point","coordinates":[15,25]}},
{"type":"Feature","properties":{"species":"pine","height":9.0,"age":20},"geometry":{"type":"Point","coordinates":[16,26]}},
{"type":"Feature","properties":{"species":"alder","height":3.5,"age":8},"geometry":{"type":"Point","coordinates":[17,27]}}
]}
JSON
cat > "$work/paths.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"kind":"road","width":7.5,"lanes":2},"geometry":{"type":"LineString","coordinates":[[0,0],[5,5],[10,0]]}},
{"type":"Feature","properties":{"kind":"path","width":1.2,"lanes":1},"geometry":{"type":"LineString","coordinates":[[0,1],[3,4]]}},
{"type":"Feature","properties":{"kind":"road","width":6.0,"lanes":2},"geometry":{"type":"MultiLineString","coordinates":[[[0,1],[1,1]],[[2,2],[3,3]]]}},
{"type":"Feature","properties":{"kind":"track","width":3.0,"lanes":1},"geometry":{"type":"LineString","coordinates":[[4,4],[8,9]]}},
{"type":"Feature","properties":{"kind":"road","width":12.0,"lanes":4},"geometry":{"type":"LineString","coordinates":[[1,9],[9,1]]}}
]}
JSON
cat > "$work/parcels.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"owner":"state","ha":2.5,"zone":1},"geometry":{"type":"Polygon","coordinates":[[[0,0],[0,10],[10,10],[10,0],[0,0]],[[2,2],[8,2],[8,8],[2,8],[2,2]]]}},
{"type":"Feature","properties":{"owner":"parish","ha":0.75,"zone":2},"geometry":{"type":"Polygon","coordinates":[[[20,0],[20,5],[25,5],[20,0]]]}},
{"type":"Feature","properties":{"owner":"private","ha":1.5,"zone":2},"geometry":{"type":"MultiPolygon","coordinates":[[[[30,0],[30,5],[35,5],[30,0]]],[[[40,0],[40,5],[45,5],[40,0]]]]}},
{"type":"Feature","properties":{"owner":"state","ha":11.0,"zone":3},"geometry":{"type":"Polygon","coordinates":[[[50,0],[50,9],[59,9],[59,0],[50,0]]]}}
]}
JSON
for name in trees paths parcels; do
    rm -f "$out/$name".*
    ogr2ogr -f "ESRI Shapefile" -lco ENCODING=UTF-8 "$out/$name.shp" "$work/$name.geojson"
done
rm -f "$out/plots.geojson"
ogr2ogr -f GeoJSON "$out/plots.geojson" "$out/parcels.shp"

tab="$(printf '\t')"
while IFS="$tab" read -r layer file ogr ours where _; do
    count=$(ogrinfo -ro -so -where "$where" "$out/$file" "$ogr" | sed -n 's/^Feature Count: //p')
    [ -n "$count" ] || { echo "no count for $where" >&2; exit 1; }
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$layer" "$file" "$ogr" "$ours" "$where" "$count"
done < "$out/filters.txt" > "$work/filters.txt"
cp "$work/filters.txt" "$out/filters.txt"

#!/bin/sh
# Makes the fixtures of the reader checks against ogrinfo, each written by
# ogr2ogr (gdal-bin) the way a user's files come:
#   nulls.*            shapefile whose DBF holds null numbers ("*" fill) and
#                      null dates ("00000000")
#   multipatch.*       a MultiPatch shapefile (shape type 31)
#   floats.mif/.mid    Float columns with tiny values, DateTime with
#                      milliseconds, lon/lat positions to 9 decimals
#   lonlat.mif/.mid    lon/lat parcels in "Neutral" charset, for a project
#                      in UTM
#   nocoordsys.mif/.mid  the same parcels without a CoordSys line (the
#                      format's default, longitude and latitude)
#   text.mif/.mid      a Text object among points
#   escapes.dxf        MTEXT with \U+XXXX, ^I, "^ " and \~ escapes;
#   escapes-text.dxf   the same entities as TEXT
#   hatch-z.dxf        a HATCH at elevation 12.5
#   roundtrip.dxf      points and 3D lines on named layers
#   utm.geojson        GeoJSON with a "crs" member naming EPSG:32634 (metres)
#   ../interchange/schema.kml  a Schema field whose values are all empty
# Run from anywhere.
set -e
out="$(cd "$(dirname "$0")/../../data/formats/vector" && pwd)"
kml="$(cd "$(dirname "$0")/../../data/formats" && pwd)/interchange"
mkdir -p "$kml"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/nulls.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"set","count":5,"height":1.5,"day":"2024-03-01"},"geometry":{"type":"Point","coordinates":[1,2]}},
{"type":"Feature","properties":{"name":null,"count":null,"height":null,"day":null},"geometry":{"type":"Point","coordinates":[3,4]}}
]}
JSON
rm -f "$out"/nulls.*
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=UTF-8 "$out/nulls.shp" "$work/nulls.geojson"

cat > "$work/multipatch.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1},"geometry":{"type":"Polygon","coordinates":[[[10,20,1],[11,20,1],[11,21,2],[10,20,1]]]}}
]}
JSON
rm -f "$out"/multipatch.*
ogr2ogr -f "ESRI Shapefile" -lco SHPT=MULTIPATCH "$out/multipatch.shp" "$work/multipatch.geojson"
rm -f "$out"/nulls.prj "$out"/multipatch.prj

cat > "$work/floats.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"small":1e-07,"big":123456.123456789,"stamp":"2024-02-29T10:20:30.125"},"geometry":{"type":"Point","coordinates":[19.123456789,47.987654321]}},
{"type":"Feature","properties":{"small":-2.5e-09,"big":0.1,"stamp":"2001-01-02T00:00:00.999"},"geometry":{"type":"Point","coordinates":[18,46]}}
]}
JSON
rm -f "$out"/floats.mif "$out"/floats.mid
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF "$out/floats.mif" "$work/floats.geojson"

cat > "$work/lonlat.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Erdo","code":1},"geometry":{"type":"Polygon","coordinates":[[[21.0000001,47.5000001],[21.0012345,47.5000001],[21.0012345,47.5012345],[21.0000001,47.5012345],[21.0000001,47.5000001]]]}},
{"type":"Feature","properties":{"name":"Kut","code":2},"geometry":{"type":"Point","coordinates":[21.1234567,47.7654321]}},
{"type":"Feature","properties":{"name":"Ut","code":3},"geometry":{"type":"LineString","coordinates":[[21.2,47.2],[21.2000005,47.2100005]]}}
]}
JSON
rm -f "$out"/lonlat.mif "$out"/lonlat.mid
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF "$out/lonlat.mif" "$work/lonlat.geojson"
sed '/^CoordSys/d' "$out/lonlat.mif" > "$out/nocoordsys.mif"
cp "$out/lonlat.mid" "$out/nocoordsys.mid"

cat > "$work/text.csv" <<'CSV'
WKT,id,OGR_STYLE
"POINT (1 2)",1,
"POINT (5 6)",2,"LABEL(f:""Arial"",t:""Hello"",s:2g)"
"POINT (7 8)",3,
CSV
rm -f "$out"/text.mif "$out"/text.mid
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF "$out/text.mif" "$work/text.csv" \
    -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO

# Labels with a tab, a caret, a non-breaking space, a line break and
# letters outside ASCII: ogr2ogr escapes them in MTEXT.
cat > "$work/escapes.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Layer":"Names","OGR_STYLE":"LABEL(f:\"Arial\",t:\"Őr\ttab^x ~y\",s:2g)"},"geometry":{"type":"Point","coordinates":[5,6]}},
{"type":"Feature","properties":{"Layer":"Names","OGR_STYLE":"LABEL(f:\"Arial\",t:\"Line1\nLine2 {a} 50%\",s:2g)"},"geometry":{"type":"Point","coordinates":[7,8]}}
]}
JSON
rm -f "$out"/escapes.dxf "$out"/escapes-text.dxf
ogr2ogr -f DXF "$out/escapes.dxf" "$work/escapes.geojson"
sed -e 's/^MTEXT\r\?$/TEXT/' -e 's/^AcDbMText\r\?$/AcDbText/' "$out/escapes.dxf" > "$out/escapes-text.dxf"

cat > "$work/hatch.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Layer":"Lake"},"geometry":{"type":"Polygon","coordinates":[[[0,0,12.5],[10,0,12.5],[10,10,12.5],[0,10,12.5],[0,0,12.5]]]}}
]}
JSON
rm -f "$out"/hatch-z.dxf
ogr2ogr -f DXF "$out/hatch-z.dxf" "$work/hatch.geojson"

cat > "$work/roundtrip.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Layer":"Trees"},"geometry":{"type":"Point","coordinates":[650000.125,240000.5,101.25]}},
{"type":"Feature","properties":{"Layer":"Roads"},"geometry":{"type":"LineString","coordinates":[[650000,240000,100],[650010.5,240020.25,102.5],[650030.75,240025,103]]}},
{"type":"Feature","properties":{"Layer":"Trees"},"geometry":{"type":"Point","coordinates":[650005.5,240003.375,99.5]}}
]}
JSON
rm -f "$out"/roundtrip.dxf
ogr2ogr -f DXF "$out/roundtrip.dxf" "$work/roundtrip.geojson"

rm -f "$out"/utm.geojson
ogr2ogr -f GeoJSON -s_srs EPSG:4326 -t_srs EPSG:32634 -lco COORDINATE_PRECISION=3 "$out/utm.geojson" "$work/lonlat.geojson"

cat > "$work/schema.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Name":"a","kind":"oak","note":null,"size":3},"geometry":{"type":"Point","coordinates":[19,47]}},
{"type":"Feature","properties":{"Name":"b","kind":"elm","note":null,"size":null},"geometry":{"type":"Point","coordinates":[19.5,47.5]}}
]}
JSON
rm -f "$kml"/schema.kml
ogr2ogr -f KML "$kml/schema.kml" "$work/schema.geojson"

#!/usr/bin/env bash
# Makes the shipped sample project Userdir/SampleProject/: three shapefile
# layers (trees as points, paths as lines, parcels as areas) in WGS 84 / UTM
# zone 34N, made with ogr2ogr (gdal-bin) from the small GeoJSON below, and
# the project file that lists them. Run it again after changing the data.
set -euo pipefail
cd "$(dirname "$0")/.."
out=Userdir/SampleProject
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/Trees.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Species": "Oak", "Height": 18.5}, "geometry": {"type": "Point", "coordinates": [21.6251, 47.5302]}},
 {"type": "Feature", "properties": {"Species": "Lime", "Height": 12.0}, "geometry": {"type": "Point", "coordinates": [21.6262, 47.5309]}},
 {"type": "Feature", "properties": {"Species": "Maple", "Height": 9.5}, "geometry": {"type": "Point", "coordinates": [21.6240, 47.5315]}},
 {"type": "Feature", "properties": {"Species": "Birch", "Height": 14.0}, "geometry": {"type": "Point", "coordinates": [21.6273, 47.5296]}},
 {"type": "Feature", "properties": {"Species": "Pine", "Height": 21.0}, "geometry": {"type": "Point", "coordinates": [21.6231, 47.5300]}}
]}
JSON

cat > "$work/Paths.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Name": "Main path", "Surface": "Gravel"}, "geometry": {"type": "LineString", "coordinates": [[21.6220, 47.5290], [21.6245, 47.5305], [21.6270, 47.5312], [21.6290, 47.5320]]}},
 {"type": "Feature", "properties": {"Name": "Side path", "Surface": "Earth"}, "geometry": {"type": "LineString", "coordinates": [[21.6245, 47.5305], [21.6250, 47.5285]]}}
]}
JSON

cat > "$work/Parcels.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"Parcel": "A-1", "Use": "Meadow"}, "geometry": {"type": "Polygon", "coordinates": [[[21.6225, 47.5293], [21.6243, 47.5293], [21.6243, 47.5304], [21.6225, 47.5304], [21.6225, 47.5293]]]}},
 {"type": "Feature", "properties": {"Parcel": "A-2", "Use": "Forest"}, "geometry": {"type": "Polygon", "coordinates": [[[21.6255, 47.5298], [21.6280, 47.5298], [21.6280, 47.5318], [21.6255, 47.5318], [21.6255, 47.5298]]]}}
]}
JSON

rm -f "$out"/Trees.* "$out"/Paths.* "$out"/Parcels.* "$out"/Ortho.* "$out"/SampleProject.rvp "$out"/.keep
mkdir -p "$out"
for layer in Trees Paths Parcels; do
  ogr2ogr -f "ESRI Shapefile" -t_srs EPSG:32634 -lco ENCODING=UTF-8 "$out/$layer.shp" "$work/$layer.geojson"
  # The program reads the code page from its own settings; the .cpg is not used.
  rm -f "$out/$layer.cpg"
done

# A small GeoTIFF under the vectors (LZW with the predictor): meadow green
# with a pond of one plain colour (120, 160, 200) that the window test looks for.
utm() { cs2cs +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84 -f "%.1f" | awk '{print $1, $2}'; }
read -r west south < <(echo "21.6205 47.5280" | utm)
read -r east_edge north_edge < <(echo "21.6300 47.5330" | utm)
python3 - "$work/ortho.ppm" <<'PY'
import math, sys
w, h = 180, 140
out = bytearray(b"P6 %d %d 255\n" % (w, h))
for y in range(h):
    for x in range(w):
        if (x - 152) ** 2 / 400.0 + (y - 112) ** 2 / 225.0 < 1:
            r, g, b = 120, 160, 200
        else:
            v = int(12 * math.sin(x / 6.0) * math.cos(y / 9.0))
            r, g, b = 150 + v, 185 + v, 110 + v // 2
        out += bytes((r, g, b))
open(sys.argv[1], "wb").write(out)
PY
gdal_translate -q -of GTiff -co COMPRESS=LZW -co PREDICTOR=2 -co TFW=NO \
  -a_ullr "$west" "$north_edge" "$east_edge" "$south" "$work/ortho.ppm" "$out/Ortho.tif"
rm -f "$out/Ortho.tif.aux.xml"

# The view: the centre of the data at 1:5000.
read -r east north < <(echo "21.6255 47.5303" | cs2cs +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84 -f "%.1f" | awk '{print $1, $2}')

# A colour as the class keys hold it: 0xAABBGGRR as a signed decimal.
colour() { echo $(( 0xFF000000 | ($3 << 16) | ($2 << 8) | $1 )) | awk '{print ($1 >= 2147483648) ? $1 - 4294967296 : $1}'; }
# name, then the class's key lines: one class that takes every record.
layer_block() {
  local name=$1; shift
  printf '\tBegin VectorShp\r\n\t\tName=%s\r\n\t\tSource=%s.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n' "$name" "$name"
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=%s\r\n' "$name"
  for line in "$@"; do printf '\t\t\t%s\r\n' "$line"; done
  printf '\t\tEnd Class\r\n\tEnd VectorShp\r\n'
}
{
  printf 'Begin Project\r\n\tName=SampleProject\r\n\tScale=5000\r\n\tEast=%s\r\n\tNorth=%s\r\n' "$east" "$north"
  # The first layer is drawn last, on top.
  layer_block Trees "Symbol=1001" "SymbolSize=12" "SymbolColor=$(colour 30 120 40)"
  layer_block Paths "Line=2001" "LineSize=1" "LineColor=$(colour 160 90 40)"
  layer_block Parcels "LineSize=0.5" "LineColor=$(colour 90 70 30)" "FillColor=$(colour 200 230 170)"
  printf '\tBegin RasterTif\r\n\t\tName=Ortho\r\n\t\tSource=Ortho.tif\r\n\t\tVisible=1\r\n\tEnd RasterTif\r\n'

  printf '\tBegin Projection\r\n\t\tGridId=132634\r\n\t\tEpsgCode=32634\r\n\t\tEpsgCode2=4326\r\n'
  printf '\t\tRegion=World\r\n\t\tCountry=World\r\n\t\tGridName=WGS 84 / UTM zone 34N\r\n\t\tType=TM\r\n'
  printf '\t\tLon0=21\r\n\t\tLat0=0\r\n\t\tLat1=0\r\n\t\tLat2=0\r\n\t\tGridScale=0.9996\r\n'
  printf '\t\tFalseEasting=500000\r\n\t\tFalseNorthing=0\r\n\t\tDatumName=WGS84\r\n'
  printf '\t\tSemiMajorAxis=6378137\r\n\t\tInvFlattening=298.257223563\r\n'
  printf '\t\tSouthBoundLat=0\r\n\t\tNorthBoundLat=84\r\n\t\tWestBoundLon=18\r\n\t\tEastBoundLon=24\r\n'
  printf '\t\tEllipsoidName=WGS 84\r\n\t\tUnitScale=1\r\n\t\tVertScale=1\r\n'
  printf '\tEnd Projection\r\n'
  printf 'End Project\r\n'
} > "$out/SampleProject.rvp"
echo "made $out"

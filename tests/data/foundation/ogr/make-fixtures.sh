#!/bin/sh
# Rebuilds trees.geojson, trees.kml and the trees.shp set from trees.csv with GDAL's ogr2ogr
# (gdal-bin). The readers' tests compare what they read from these files with
# the rows of the CSV.
set -eu
cd "$(dirname "$0")"
rm -f trees.geojson trees.kml
ogr2ogr -f GeoJSON -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO \
  -lco RFC7946=NO trees.geojson trees.csv
ogr2ogr -f KML -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO \
  -dsco NameField=name trees.kml trees.csv
rm -f trees.shp trees.shx trees.dbf trees.prj trees.cpg
ogr2ogr -f "ESRI Shapefile" -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO \
  -a_srs EPSG:4326 -lco ENCODING=UTF-8 trees.shp trees.csv

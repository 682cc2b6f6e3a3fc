#!/bin/sh
# Rebuilds trees.geojson and trees.kml from trees.csv with GDAL's ogr2ogr
# (gdal-bin). The readers' tests compare what they read from these files with
# the rows of the CSV.
set -eu
cd "$(dirname "$0")"
rm -f trees.geojson trees.kml
ogr2ogr -f GeoJSON -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO \
  -lco RFC7946=NO trees.geojson trees.csv
ogr2ogr -f KML -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO \
  -dsco NameField=name trees.kml trees.csv

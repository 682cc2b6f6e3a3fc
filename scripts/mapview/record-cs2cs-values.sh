#!/bin/sh
# Records the reference values the map view's measurement and geographic
# scale tests compare with, computed by PROJ's cs2cs (Debian proj-bin, not needed by the tests):
#   wgs84 <east> <north> <lon> <lat>: web-mercator map points and their WGS84
#     position (the map's default projection);
#   mpd <lat> <metres>: metres along one degree of longitude at a latitude on
#     the sphere of radius 6378137 m, the length a geographic view uses.
# Run from the source root: sh scripts/mapview/record-cs2cs-values.sh
set -e
out=tests/data/mapview/cs2cs_values.txt
: > "$out"
for p in "111319.49079327357 0" "1000000 6000000" "-2500000 -3000000" "1900000 6000000"; do
  echo "$p" | cs2cs -f %.9f EPSG:3857 +to EPSG:4326 | while read -r lat lon _; do
    echo "wgs84 $p $lon $lat" >> "$out"
  done
done
for lat in 0 47.5 60 -33; do
  echo "1 $lat" | cs2cs -f %.6f +proj=longlat +R=6378137 +to +proj=eqc +lat_ts="$lat" +R=6378137 \
    | while read -r x _; do echo "mpd $lat $x" >> "$out"; done
done

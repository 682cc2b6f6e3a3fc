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
# stakeout <geographic 0|1> <position x y> <target x y> <east m> <north m>:
#   a target at a known east/north offset from the position. Geographic: the
#   target is the offset's point on the sphere of radius 6378137 m (azimuthal
#   equidistant about the position). Projected: both points in UTM 34N, the
#   target the offset's point on the WGS84 ellipsoid, the expected
#   differences those of their UTM coordinates.
for c in "19 47.5 10 0" "19 47.5 -3 4" "25 60 7.5 -2" "-70 -33 0 12"; do
  set -- $c
  echo "$3 $4" | cs2cs -f %.12f +proj=aeqd +lat_0="$2" +lon_0="$1" +R=6378137 +to +proj=longlat +R=6378137 \
    | while read -r lon lat _; do echo "stakeout 1 $1 $2 $lon $lat $3 $4" >> "$out"; done
done
for c in "21 47.5 10 0" "20.5 48 -6 8"; do
  set -- $c
  p=$(echo "$2 $1" | cs2cs -f %.6f EPSG:4326 +to EPSG:32634)
  t=$(echo "$3 $4" | cs2cs -f %.12f +proj=aeqd +lat_0="$2" +lon_0="$1" +ellps=WGS84 +to +proj=longlat +ellps=WGS84 \
    | { read -r lon lat _; echo "$lat $lon"; } | cs2cs -f %.6f EPSG:4326 +to EPSG:32634)
  set -- $p $t
  echo "stakeout 0 $1 $2 $4 $5 $(echo "$4 - $1" | bc -l) $(echo "$5 - $2" | bc -l)" >> "$out"
done

#!/usr/bin/env bash
# Records what cs2cs (proj-bin) answers for the grids of proj-data at a table
# of points, so that the grid tests need neither at run time. Rerun after
# changing the points: tests/data/coords/make-grid-reference.sh
set -euo pipefail
out="$(dirname "$0")/grid-reference.txt"
{
  echo "# grid lon lat -> lon' lat' (NTv2, +nadgrids) or geoid height N (EGM96)"
  echo "# written by make-grid-reference.sh from $(cs2cs 2>&1 | head -1)"
  shift_points() { # grid ellipsoid points...
    local grid=$1 ellps=$2
    shift 2
    for p in "$@"; do
      set -- ${p/,/ }
      printf '%s %s %s ' "$grid" "$1" "$2"
      echo "$1 $2" | cs2cs -f %.12f +proj=longlat +ellps="$ellps" +nadgrids="$grid" \
        +to +proj=longlat +ellps=GRS80 +towgs84=0,0,0 +no_defs | awk '{print $1, $2}'
    done
  }
  shift_points BETA2007.gsb bessel 6.1,47.3 6.9,50.94 8.68,50.11 11.58,48.14 13.4,52.52 \
    9.99,53.55 14.9,54.9 10.0,47.0
  shift_points ntf_r93.gsb clrk80ign 2.35,48.86 -4.49,48.39 7.75,48.58 5.37,43.3 9.45,42.7 \
    -1.55,43.48 0.0,46.0
  shift_points nzgd2kgrid0005.gsb intl 174.76,-36.85 172.64,-43.53 168.35,-46.41 \
    176.1,-38.7 166.5,-46.0 178.0,-37.6
  for p in 10,50 -3.7,40.4 -74.0,40.7 139.7,35.7 -179.6,-16.5 179.8,65.2 0.1,0.1 \
      -0.13,51.5 151.2,-33.9 -70.1,-33.4 100.0,89.5 12.3,-89.6; do
    set -- ${p/,/ }
    printf 'egm96_15.gtx %s %s ' "$1" "$2"
    echo "$2 $1 0" | cs2cs -f %.6f EPSG:4326+5773 EPSG:4979 | awk '{print $3}'
  done
} > "$out"
echo "wrote $out"

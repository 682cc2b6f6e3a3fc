#!/usr/bin/env bash
# Records what projinfo (proj-bin) prints for about fifty systems of the
# shipped catalogue, and proj's ellipsoid table, so that the parameter
# editor test needs neither at run time (projinfo is slow to start). Rerun
# after the catalogue changes: tests/data/mapview/make-projinfo-reference.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
catalogue="$here/../../../Userdir/Projection/Grid.txt"
out="$here/projinfo-reference.txt"
{
  echo "# system <GridId> <EPSG> <PROJ string>, then ellps <name> a=<a> rf=<rf> | b=<b>"
  echo "# written by make-projinfo-reference.sh with $( { projinfo 2>&1 || true; } | grep -m1 -o 'Rel\. [^,]*')"
  # Every 22nd system of the common types (transverse Mercator, Lambert,
  # geographic, Mercator) that has an EPSG code.
  awk -F'\t' 'NR > 1 && $2 > 0 && ($7 == "TM" || $7 == "LA" || $7 == "GEO" || $7 == "ME") { print $1, $2 }' \
    "$catalogue" | awk 'NR % 22 == 1' | head -n 51 | while read -r id epsg; do
    echo "system $id $epsg $(projinfo -q -o PROJ "EPSG:$epsg" | head -n 1)"
  done
  proj -le | awk '{ print "ellps", $1, $2, $3 }'
} >"$out"

#!/bin/sh
# The corners of a 1000 x 800 image of 30 m pixels placed in UTM zone 34N
# (outer top-left corner 500000, 5300000), converted by cs2cs (proj-bin)
# into UTM zone 33N: pixel column, row, then east and north.
set -eu
cd "$(dirname "$0")"
for corner in "0 0" "1000 0" "0 800" "1000 800"; do
    set -- $corner
    e=$((500000 + $1 * 30))
    n=$((5300000 - $2 * 30))
    echo "$e $n" | cs2cs -f %.4f EPSG:32634 EPSG:32633 | awk -v c="$1" -v r="$2" '{print c, r, $1, $2}'
done > corners.txt

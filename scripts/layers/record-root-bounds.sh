#!/usr/bin/env bash
# Records, with cs2cs (proj-bin), the grid coordinates of the area-of-use
# corners of two catalogue systems: the bound an empty projected map takes.
# Output: one line per system: grid id, then min x, min y, max x, max y.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
catalogue="$here/Userdir/Projection/Grid.txt"
out="$here/tests/data/layers/root_bounds.txt"
{
  echo "# grid id, west-south corner x y, east-north corner x y (cs2cs $(cs2cs 2>&1 | head -1 | awk '{print $2}'))"
  for id in 3816 132633; do
    line=$(awk -F'\t' -v id="$id" '$1 == id' "$catalogue")
    south=$(echo "$line" | cut -f25); north=$(echo "$line" | cut -f26)
    west=$(echo "$line" | cut -f27); east=$(echo "$line" | cut -f28)
    proj=$(echo "$line" | cut -f40)
    low=$(echo "$west $south" | cs2cs -f %.3f +proj=longlat +datum=WGS84 +to $proj | awk '{print $1, $2}')
    high=$(echo "$east $north" | cs2cs -f %.3f +proj=longlat +datum=WGS84 +to $proj | awk '{print $1, $2}')
    echo "$id $low $high"
  done
} > "$out"
cat "$out"

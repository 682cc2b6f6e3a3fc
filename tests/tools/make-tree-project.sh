#!/usr/bin/env bash
# Makes a small municipal project in DIR/SampleProject from the sample
# project: its trees become the single-tree layer "Egyesfa" (diameter,
# health, height and species fields, made by ogr2ogr) and its paths go into
# the utility group "Közmű" / "Víz".
set -eu
dir=$1
src=$(cd "$(dirname "$0")/../../Userdir/SampleProject" && pwd)
mkdir -p "$dir/SampleProject"
cp "$src"/* "$dir/SampleProject/"
cd "$dir/SampleProject"
ogr2ogr -q -f "ESRI Shapefile" Egyesfa.shp Trees.shp -dialect sqlite -sql \
  "SELECT geometry, CAST(40 AS INTEGER) AS TORZSATM_2, CAST(4.0 AS REAL) AS EG_K_PONT,
          CAST(10.0 AS REAL) AS MAGASSAG_1, 'Tilia europaea' AS LATIN_NEV FROM Trees"
python3 - SampleProject.rvp <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
trees = """\tBegin VectorShp
\t\tName=Egyesfa
\t\tSource=Egyesfa.shp
\t\tVisible=1
\t\tEdit=1
\tEnd VectorShp
"""
start = text.index("\tBegin VectorShp\n\t\tName=Paths")
end = text.index("\tEnd VectorShp\n", start) + len("\tEnd VectorShp\n")
paths = "".join("\t\t" + line + "\n" for line in text[start:end].splitlines())
group = "\tBegin LayerGroup\n\t\tName=Közmű\n\t\tVisible=1\n\t\tBegin LayerGroup\n\t\t\tName=Víz\n\t\t\tVisible=1\n" \
    + paths + "\t\tEnd LayerGroup\n\tEnd LayerGroup\n"
text = text[:start] + trees + group + text[end:]
open(path, "w", encoding="utf-8").write(text)
PY

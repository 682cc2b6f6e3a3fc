#!/usr/bin/env bash
# Makes a small forest project in FOLDER: the forest parcel layer
# "Reszlet.map" (three parcels as areas, its second field the parcel
# identifier) as a shapefile written by ogr2ogr, in WGS 84 / UTM zone 34N,
# and the project file Forest.rvp that lists it.
#   make-forest-project.sh FOLDER SOURCE_DIR
set -euo pipefail
out=$1
source_dir=$2
mkdir -p "$out"
{
  printf 'Name,Parcel,WKT\n'
  printf 'North,"12 A","POLYGON ((546981 5264236,546981 5264336,547081 5264336,547081 5264236,546981 5264236))"\n'
  printf 'Middle,"14 B","POLYGON ((547081 5264236,547081 5264336,547181 5264336,547181 5264236,547081 5264236))"\n'
  printf 'South,"15 C","POLYGON ((546981 5264136,546981 5264236,547081 5264236,547081 5264136,546981 5264136))"\n'
} > "$out/parcels.csv"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON -lco ENCODING=UTF-8 "$out/Reszlet.shp" "$out/parcels.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO
rm -f "$out/parcels.csv" "$out/Reszlet.cpg"
{
  printf 'Begin Project\r\n\tName=Forest\r\n\tScale=5000\r\n\tEast=547081\r\n\tNorth=5264236\r\n'
  printf '\tBegin VectorShp\r\n\t\tName=Reszlet.map\r\n\t\tSource=Reszlet.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n'
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Parcels\r\n\t\t\tLineSize=0.5\r\n'
  printf '\t\t\tLineColor=-16777216\r\n\t\t\tFillColor=-5577016\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf 'End Project\r\n'
} > "$out/Forest.rvp"

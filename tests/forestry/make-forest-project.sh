#!/usr/bin/env bash
# Makes a small forest project in FOLDER: the forest parcel layer
# "Reszlet.map" (three parcels as areas, its second field the parcel
# identifier) as a shapefile written by ogr2ogr, in WGS 84 / UTM zone 34N,
# and the project file Forest.rvp that lists it. With the forest-layers
# program (tests/forestry/forest_layers.cc) it also makes the land parcels
# "Foldreszlet.map" (MAP/TAB) and the owners "Tulajdonosok.txt" (tab text):
# ogr2ogr makes shapefiles from CSV and our writers write them again. A
# parcel's land parcel key is its Settlement, a blank and its HRSZ.
#   make-forest-project.sh FOLDER SOURCE_DIR [FOREST_LAYERS]
set -euo pipefail
out=$1
source_dir=$2
layers=${3:-}
mkdir -p "$out"
{
  printf 'Name,Parcel,Settlement,HRSZ,WKT\n'
  printf 'North,"12 A",Erdo,101,"POLYGON ((546981 5264236,546981 5264336,547081 5264336,547081 5264236,546981 5264236))"\n'
  printf 'Middle,"14 B",Erdo,102,"POLYGON ((547081 5264236,547081 5264336,547181 5264336,547181 5264236,547081 5264236))"\n'
  printf 'South,"15 C",Erdo,103,"POLYGON ((546981 5264136,546981 5264236,547081 5264236,547081 5264136,546981 5264136))"\n'
} > "$out/parcels.csv"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON -lco ENCODING=UTF-8 "$out/Reszlet.shp" "$out/parcels.csv" \
  -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO
rm -f "$out/parcels.csv" "$out/Reszlet.cpg"
if [ -n "$layers" ]; then
  # Land parcels: key, kind, class, area (m2), land value; owners: names,
  # the key in two parts and the share; the third owner is one of 1010.
  {
    printf 'Id,Key,Kind,Class,Area,Value,WKT\n'
    printf '1,"Erdo 101",forest,3,10000,25.5,"POINT (547031 5264286)"\n'
    printf '2,"Erdo 102",forest,4,10000,12,"POINT (547131 5264286)"\n'
  } > "$out/land.csv"
  {
    printf 'Id,Name,Second,Third,Note,Settlement,Hrsz,Numerator,Denominator,WKT\n'
    printf '1,"Kiss Anna",A,"Fo utca 1",,Erdo,101,1,4,"POINT (0 0)"\n'
    printf '2,"Nagy Bela",B,"Fo utca 2",,Erdo,101,3,4,"POINT (0 0)"\n'
    printf '3,"Toth Cecil",C,"Fo utca 3",,Erdo,1010,1,1,"POINT (0 0)"\n'
    printf '4,"Szabo Dora",D,"Fo utca 4",,Erdo,102,1,1,"POINT (0 0)"\n'
  } > "$out/owners.csv"
  for name in land owners; do
    ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POINT -lco ENCODING=UTF-8 "$out/$name.shp" "$out/$name.csv" \
      -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO
  done
  "$layers" "$out/land.shp" "$out/Foldreszlet.map"
  "$layers" "$out/owners.shp" "$out/Tulajdonosok.txt"
  rm -f "$out"/land.* "$out"/owners.*
fi
{
  printf 'Begin Project\r\n\tName=Forest\r\n\tScale=5000\r\n\tEast=547081\r\n\tNorth=5264236\r\n'
  printf '\tBegin VectorShp\r\n\t\tName=Reszlet.map\r\n\t\tSource=Reszlet.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n'
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Parcels\r\n\t\t\tLineSize=0.5\r\n'
  printf '\t\t\tLineColor=-16777216\r\n\t\t\tFillColor=-5577016\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
  if [ -n "$layers" ]; then
    printf '\tBegin VectorMap\r\n\t\tName=Foldreszlet.map\r\n\t\tSource=Foldreszlet.map\r\n\t\tVisible=1\r\n'
    printf '\tEnd VectorMap\r\n\tBegin TableTxt\r\n\t\tName=Tulajdonosok.txt\r\n\t\tSource=Tulajdonosok.txt\r\n'
    printf '\tEnd TableTxt\r\n'
  fi
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf 'End Project\r\n'
} > "$out/Forest.rvp"

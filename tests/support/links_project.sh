# The project of the sample Parcels related to owners and their addresses
# (Parcels -> Owners -> Addresses), for the linked-records window scripts.
# Needs xvfb_common.sh, $project, $source_dir and the CSV files
# "$scratch/owners.csv" (OwnerId,Parcel,Name,X,Y) and "$scratch/addresses.csv"
# (OwnerId,Street,X,Y). links_project EDIT_PARCELS EDIT_OWNERS EDIT_ADDRESSES
# writes the shapefiles and "$project/Links.rvp", each layer editable when its
# argument is 1.
links_project() {
  local name layer
  mkdir -p "$project"
  cp "$source_dir/Userdir/SampleProject/Parcels."* "$project/"
  for name in owners addresses; do
    layer=$(echo "${name:0:1}" | tr a-z A-Z)${name:1}
    ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 "$project/$layer.shp" "$scratch/$name.csv" \
      -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
      || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr $name"; exit 1; }
  done
  {
    printf 'Begin Project\r\n\tName=Links\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
    links_layer Parcels Parcel Owners "$1"
    links_layer Owners OwnerId Addresses "$2"
    links_layer Addresses "" "" "$3"
    sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
    printf 'End Project\r\n'
  } > "$project/Links.rvp"
}

# One layer's block: name, relation field, joined layer, editable.
links_layer() {
  printf '\tBegin VectorShp\r\n\t\tName=%s\r\n\t\tID=%s\r\n\t\tSource=%s.shp\r\n\t\tVisible=1\r\n\t\tEdit=%s\r\n' "$1" "$1" "$1" "$4"
  [ -n "$2" ] && printf '\t\tBegin Relation\r\n\t\t\tName=%s\r\n\t\t\tField=%s\r\n\t\t\tJoinLayer=%s\r\n\t\t\tJoinField=%s\r\n\t\t\tCaseSensitive=0\r\n\t\tEnd Relation\r\n' \
    "$3" "$2" "$3" "$2"
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=%s\r\n\t\t\tSymbol=1001\r\n\t\t\tSymbolSize=8\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n' "$1"
}

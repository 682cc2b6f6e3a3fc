# Sourced by the end-to-end scripts that edit one area of UTM 34N: after
# xvfb_common.sh, with $source_dir set, it gives
#   plot_project WKT   a project folder $scratch/project with the shapefile
#                      Plots.shp (one record, Name "Plot", made by ogr2ogr from
#                      WKT) as the draw and GIS layer of EditProject.rvp, at
#                      1:5000 around 547081.4 5264286.7, and the window
#                      placement 1000x700 in the data root: 1 m a pixel
plot_project() {
  mkdir -p "$scratch/project" "$RAVOLIN_DATA_ROOT"
  printf 'id,Name,WKT\n1,Plot,"%s"\n' "$1" > "$scratch/plots.csv"
  ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -nlt POLYGON "$scratch/project/Plots.shp" "$scratch/plots.csv" \
    -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2> "$scratch/ogr2ogr.txt" \
    || { cat "$scratch/ogr2ogr.txt"; echo "FAIL: ogr2ogr"; exit 1; }
  {
    printf 'Begin Project\r\n\tName=EditProject\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
    printf '\tBegin VectorShp\r\n\t\tName=Plots\r\n\t\tSource=Plots.shp\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n'
    printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Plots\r\n\t\t\tLineSize=1\r\n'
    printf '\t\t\tLineColor=-65281\r\n\t\tEnd Class\r\n\tEnd VectorShp\r\n'
    sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
    printf '\tBegin EditLayers\r\n\t\tDrawLayer=Plots\r\n\t\tGisLayer=Plots\r\n\tEnd EditLayers\r\n'
    printf 'End Project\r\n'
  } > "$scratch/project/EditProject.rvp"
  window_place 1000 700
}

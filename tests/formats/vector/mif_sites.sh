# Sourced by the MIF window scripts after xvfb_common.sh. Writes the sample
# project with one layer, Sites, a MIF pair written by ogr2ogr in the
# project's system: three points and an area, a text, an integer and a real
# field (Decimal(10,4)) whose values reach the fields' widths. Gives
# $project, $layer, the pair as ogr2ogr wrote it in $scratch/original.mif
# and .mid, and
#   mif_started   starts the program on the project and opens the record
#                 list of the layer's record 0: Name, Count, Depth
# The window is 1000x900, where the base unit is 70 pixels; the developer
# menu is on.
project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
# Vertices with more digits than a millimetre, numbers at the fields' edges.
cat > "$scratch/sites.csv" <<'CSV'
WKT,Name,Count,Depth
"POINT (547003.1234567 5264302.7654321)",Oak,2147483647,12.3456
"POINT (547006.75 5264304.0000001)",Pine,-2147483647,-9999.9999
"POINT (547009.0625 5264306.875)",Ash,0,99999.9999
"POLYGON ((547020.5 5264290.25,547040.7531 5264290.25,547040.75 5264310.1249,547020.5 5264290.25))",Field,42,0.0001
CSV
printf '"String","String(20)","Integer","Real(10.4)"\n' > "$scratch/sites.csvt"
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF -a_srs EPSG:32634 -oo GEOM_POSSIBLE_NAMES=WKT \
  -oo KEEP_GEOM_COLUMNS=NO -nln Sites "$project/Sites.mif" "$scratch/sites.csv" || { echo "FAIL: ogr2ogr"; exit 1; }
# Sites alone, then the sample's system block: "Open Record" opens the
# first layer's record 0.
sample="$(dirname "$0")/../../../Userdir/SampleProject/SampleProject.rvp"
{ printf 'Begin Project\r\n\tName=SampleProject\r\n\tScale=1000\r\n\tEast=547020\r\n\tNorth=5264300\r\n'
  printf '\tBegin VectorMif\r\n\t\tName=Sites\r\n\t\tSource=Sites.mif\r\n\t\tVisible=1\r\n\t\tEdit=1\r\n\tEnd VectorMif\r\n'
  sed -n '/^\tBegin Projection/,/^\tEnd Projection/p' "$sample"
  printf 'End Project\r\n'
} > "$project/SampleProject.rvp"
grep -q "GridId=132634" "$project/SampleProject.rvp" || { echo "FAIL: the project's system"; exit 1; }
layer="$project/Sites.mif"
cp "$layer" "$scratch/original.mif"
cp "${layer%.mif}.mid" "$scratch/original.mid"

export RAVOLIN_DEVELOPER_MENU=1
window_place 1000 900
mif_started() {
  app_open "$program"
  window_still
  # "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
  click "the test panel" 140 735
  click "the record list" 140 660
}

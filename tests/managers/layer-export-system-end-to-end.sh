#!/usr/bin/env bash
# An export into another system declares it (Xvfb): the NY8 tracts in a UTM
# 18N project, their layer's export target EPSG 4326, exported by "Layers",
# the row's mark, Export, format MIF, "Use current" turned off. ogrinfo
# reads the MIF as WGS 84 longitude and latitude, every vertex within 1 cm
# of what ogr2ogr -t_srs EPSG:4326 makes of the same file.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/NY8_utm18.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
for ext in shp shx dbf prj; do cp "$shapes/NY8_utm18.$ext" "$project/tracts.$ext"; done
ogr2ogr -f GeoJSON -t_srs EPSG:4326 -lco COORDINATE_PRECISION=12 "$scratch/expected.json" "$project/tracts.shp" \
  || { echo "FAIL: ogr2ogr"; exit 1; }
rvp="$project/SampleProject.rvp"
{ cat <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=419317
	North=4729150
	Begin VectorShp
		Name=Tracts
		Source=tracts.shp
		Visible=1
		ExportGridEpsg=4326
	End VectorShp
RVP
sed -n '/Begin Projection/,/End Projection/p' "$(dirname "$0")/layer-placed-end-to-end.sh"
echo "End Project"
} > "$rvp"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still
tools=825
press_until_page 140 175 || fail "Layers entry"
# Each format in turn: the row marked, the tool bar dragged to its end,
# Export, the format's row in the list, "Use current" off (the output
# system is then the layer's export target), the header's save.
for pick in "500,mif,Tracts.mif" "290,shp,Tracts.shp"; do
  y=${pick%%,*} rest=${pick#*,} ext=${rest%%,*} file=${rest#*,}
  step "258,105,Tracts selected for $ext"
  for k in 1 2; do
    xdotool mousemove --window "$window" 260 $tools mousedown 1 mousemove --window "$window" 200 $tools \
      mousemove --window "$window" 120 $tools mousemove --window "$window" 40 $tools mouseup 1
    until_done window_still
  done
  step "35,$tools,Export panel $ext"
  step "258,187,Format list $ext,window"
  step "600,$y,$ext chosen,window"
  step "257,466,Use current off $ext"
  step "250,25,Exported $ext"
  out="$project/$file"
  until_done test -f "$out" || { fail "no $file"; continue; }
  srs=$(ogrinfo -so -al "$out" 2> /dev/null | sed -n '/^Layer SRS WKT/,/^[A-Za-z_]*: /p')
  echo "$srs" | grep -q '^GEOGCRS\[' \
    && echo "$srs" | grep -q 'DATUM\["World Geodetic System 1984"' && ! echo "$srs" | grep -qi 'UTM' \
    || fail "$file does not declare WGS 84 longitude and latitude: $(echo "$srs" | head -n 3)"
  ogrinfo -q -al "$out" 2> /dev/null | grep -E '^ *(MULTI)?POLYGON' > "$scratch/got.txt"
  ogrinfo -q -al "$scratch/expected.json" 2> /dev/null | grep -E '^ *(MULTI)?POLYGON' > "$scratch/want.txt"
  $python - "$scratch/want.txt" "$scratch/got.txt" <<'PY' || fail "$file is not where ogr2ogr puts the tracts"
# Each shape against ogr2ogr's by the Hausdorff distance, in metres at the
# tracts' latitude (a degree of longitude there is cos(lat) as long).
import math, sys
from shapely import wkt
from shapely.affinity import scale
def shapes(path):
    return [scale(wkt.loads(line), 111320 * math.cos(math.radians(42.7)), 111320, origin=(0, 0))
            for line in open(path)]
a, b = shapes(sys.argv[1]), shapes(sys.argv[2])
worst = max((x.hausdorff_distance(y) for x, y in zip(a, b)), default=math.inf)
print(len(a), "and", len(b), "shapes, worst", worst, "m")
sys.exit(0 if a and len(a) == len(b) and worst <= 0.01 else 1)
PY
done
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

#!/usr/bin/env bash
# Exports declare the system their numbers are in (Xvfb): five NY8 tracts of
# a UTM 18N project as points, lines and polygons (shapefiles by ogr2ogr),
# exported together through "Layers" as SHP, MIF, GeoJSON and DXF. Each file
# read by GDAL: the system it declares is the export's (GeoJSON may keep
# lon/lat, as the standard wants; DXF declares none), and every vertex lies
# within 1 cm of ogr2ogr -t_srs into that system. One session a target:
# the project's own, then WGS 84 lon/lat, UTM 17N and Web Mercator, each
# chosen as the output projection with "Use current" off.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/NY8_utm18.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
rvp="$project/SampleProject.rvp"
src="$scratch/src"
mkdir -p "$src"
# The three kinds, each the same five tracts.
ogr2ogr "$src/pg.shp" "$shapes/NY8_utm18.shp" -sql "SELECT AREANAME FROM NY8_utm18 WHERE FID < 5" || exit 1
ogr2ogr -nlt MULTILINESTRING "$src/ln.shp" "$shapes/NY8_utm18.shp" -sql "SELECT AREANAME FROM NY8_utm18 WHERE FID < 5" \
  || exit 1
ogr2ogr "$src/pt.shp" "$shapes/NY8_utm18.shp" -dialect sqlite \
  -sql "SELECT ST_Centroid(geometry) AS geometry, AREANAME FROM NY8_utm18 WHERE rowid < 5" || exit 1

# One session: the six layers (kinds x the two targets given) in a fresh
# project folder, exported in each format.
session() {
  local targets="$1" kind target n=0 rows=() checks=()
  rm -rf "$project"
  mkdir -p "$project"
  {
    printf 'Begin Project\n\tName=Site\n\tScale=200000\n\tEast=423800\n\tNorth=4663000\n'
    for target in $targets; do
      for kind in pt ln pg; do
        for ext in shp shx dbf prj; do cp "$src/$kind.$ext" "$project/${kind}_$target.$ext"; done
        printf '\tBegin VectorShp\n\t\tName=%s_%s\n\t\tSource=%s_%s.shp\n\t\tVisible=1\n\t\tExportGridEpsg=%s\n\tEnd VectorShp\n' \
          $kind $target $kind $target $target
      done
    done
    sed -n '/Begin Projection/,/End Projection/p' "$(dirname "$0")/layer-placed-end-to-end.sh"
    echo "End Project"
  } > "$rvp"
  app_start "$program"
  app_window
  app_wait_settings
  until_done window_still
  press_until_page 140 175 || { fail "Layers entry"; app_stop; return; }
  # Each format: every row marked, the tool bar dragged to its end, Export,
  # the format's row in the list, "Use current" off, the header's save; the
  # files are named with the postfix "export".
  for pick in "290,shp" "500,mif" "640,json" "430,dxf"; do
    local y=${pick%%,*} ext=${pick#*,} row
    local marks=()
    for row in $(seq 0 $((3 * $(echo $targets | wc -w) - 1))); do marks+=("258,$((105 + 70 * row)),row $row selected for $ext"); done
    steps "${marks[@]}"
    for k in 1 2; do
      xdotool mousemove --window "$window" 260 $tools mousedown 1 mousemove --window "$window" 200 $tools \
        mousemove --window "$window" 120 $tools mousemove --window "$window" 40 $tools mouseup 1
      until_done window_still
    done
    if [ "$targets" = 32618 ]; then
      steps "35,$tools,Export panel $ext" "258,187,Format list $ext,window" "600,$y,$ext chosen,window" \
        "250,25,Exported $ext"
    else
      # "Use current" off shows the output projection, chosen by a search:
      # the answer's row that is the system itself.
      steps "35,$tools,Export panel $ext" "258,187,Format list $ext,window" "600,$y,$ext chosen,window" \
        "257,325,Use current off $ext" "140,395,Output projection $ext" "140,105,Search $ext"
      xdotool type --window "$window" --delay 60 "${query[$targets]}"
      xdotool key --window "$window" Return
      until_done window_still
      steps "140,${answer[$targets]},EPSG $targets chosen for $ext" "250,25,Exported $ext"
    fi
    for target in $targets; do
      for kind in pt ln pg; do
        local out="$project/${kind}_${target}_export.$ext"
        until_done test -s "$out" || { fail "no $(basename "$out"): $(ls "$project")"; continue; }
        # A shapefile is read once its .dbf is there.
        [ $ext = shp ] && until_done test -s "${out%.shp}.dbf"
        checks+=("$out" "$src/$kind.shp" "$target" "$ext")
      done
    done
  done
  [ ${#checks[@]} -eq 0 ] || declared "${checks[@]}" || fail "the files of targets $targets: see above"
  kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
  app_stop
}

# The system each file declares (its target, lon/lat for GeoJSON, none for
# DXF), and its vertices against ogr2ogr's conversion into that system.
# Arguments by fours: file, source, target, extension. One python for a
# session's files: its start and GDAL's took most of the time of a check.
declared() {
  $python - "$@" <<'PY'
import math, subprocess, sys, tempfile, os
from osgeo import ogr, osr
from shapely import wkt
from shapely.affinity import scale
folder = tempfile.mkdtemp()
references = {}
def check(out, source, target, ext):
    data = ogr.Open(out)
    layer = data.GetLayer(0)
    srs = layer.GetSpatialRef()
    want = osr.SpatialReference()
    want.ImportFromEPSG(target)
    lonlat = osr.SpatialReference()
    lonlat.ImportFromEPSG(4326)
    if ext == "dxf":
        if srs is not None:
            return "a DXF declares " + srs.GetName()
        code = target
    elif srs is None:
        return "no system declared"
    elif srs.IsSame(want, ["IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT"]):
        code = target
    elif ext == "json" and srs.IsSame(lonlat, ["IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT"]):
        code = 4326
    else:
        return "declares %s for target %d" % (srs.GetName(), target)
    got = [wkt.loads(f.GetGeometryRef().ExportToIsoWkt()) for f in layer]
    # ogr2ogr's conversion of a source into a system, once a session.
    if (source, code) not in references:
        ref = os.path.join(folder, "ref%d.gpkg" % len(references))
        subprocess.run(["ogr2ogr", "-f", "GPKG", "-t_srs", "EPSG:%d" % code, ref, source], check=True)
        ref_data = ogr.Open(ref)
        references[source, code] = [wkt.loads(f.GetGeometryRef().ExportToIsoWkt()) for f in ref_data.GetLayer(0)]
    expected = references[source, code]
    # Centimetres on the ground: degrees scaled at the tracts' latitude, Web
    # Mercator metres by its scale there.
    lat = math.radians(42.7)
    sx, sy = {4326: (111320 * math.cos(lat), 110540), 3857: (math.cos(lat), math.cos(lat))}.get(code, (1, 1))
    def norm(g):
        return scale(g, sx, sy, origin=(0, 0))
    worst = max((norm(a).hausdorff_distance(norm(b)) for a, b in zip(got, expected)), default=math.inf)
    if not (len(got) == len(expected) == 5 and worst <= 0.01):
        return "in EPSG %d: %d shapes, worst %s m" % (code, len(got), worst)
    return None
bad = 0
for k in range(1, len(sys.argv), 4):
    out, source, target, ext = sys.argv[k], sys.argv[k + 1], int(sys.argv[k + 2]), sys.argv[k + 3]
    try:
        fault = check(out, source, target, ext)
    except Exception as e:
        fault = "unreadable: %s" % e
    if fault:
        print("FAIL: %s (target %d): %s" % (os.path.basename(out), target, fault))
        bad += 1
sys.exit(1 if bad else 0)
PY
}

xvfb_start
# Steps one after another in one python, which prints the step that failed.
steps() {
  local IFS=';'
  $python "$(dirname "$xwd_py")/panel_steps.py" "$window" /dev/null "$*" || fail "a step of $*"
}
tools=825
declare -A query=([4326]="4326" [32617]="WGS 84 / UTM zone 17N" [3857]="Web Mercator")
declare -A answer=([4326]=245 [32617]=315 [3857]=245)
# The project's own system (Use current on), then three others.
for target in 32618 4326 32617 3857; do session $target; done
exit $status

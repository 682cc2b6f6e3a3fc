#!/usr/bin/env bash
# MIF headers declare the real system (Xvfb): a few parcels near Aachen in
# a WGS 84 / UTM 32N project, one layer per target system, each exported
# alone as MIF into its layer's export EPSG ("Use current" off), some also
# as SHP. ogrinfo must read an earth system from every .mif and ".prj"
# whose projection equals what
# PROJ gives for the EPSG code (points of its area of use projected with
# both, within 1 mm) and whose datum takes a point to WGS 84 where cs2cs
# takes it from the EPSG code. Then the exported files are opened as the
# layers of the same project and exported again in the map's system:
# every vertex comes back where it was.
set -u
program=$1
source "$(dirname "$0")/../../support/xvfb_common.sh"
needs ogr2ogr ogrinfo gdalsrsinfo projinfo proj cs2cs
codes="32633 32733 31467 2154 27572 28992 4269 3857 21781 2225"
# The ones whose ".prj" is checked as well: Bessel and Clarke datums, a
# cone of one parallel, the stereographic and Swiss ones, US feet.
prj_codes="31467 27572 28992 21781 2225"
catalogue="$(dirname "$0")/../../../Userdir/Projection/Grid.txt"
project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
$python - "$scratch/parcels.json" <<'PY'
import json, sys
rings = [[[6.08, 50.77], [6.12, 50.77], [6.12, 50.80], [6.08, 50.80], [6.08, 50.77]],
         [[6.15, 50.82], [6.2, 50.83], [6.17, 50.86], [6.15, 50.82]]]
json.dump({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"id": k + 1}, "geometry": {"type": "Polygon", "coordinates": [r]}}
    for k, r in enumerate(rings)]}, open(sys.argv[1], "w"))
PY
ogr2ogr -f "ESRI Shapefile" -t_srs EPSG:32632 "$scratch/parcels.shp" \
  "$scratch/parcels.json" || { echo "FAIL: ogr2ogr"; exit 1; }
# The project's system block, from the catalogue's line of the map's system.
projection_block() {
  awk -F'\t' -v id="$1" 'NR == 1 { for (k = 1; k <= NF; ++k) name[k] = $k; next }
    $1 == id { print "\tBegin Projection"; for (k = 1; k <= NF; ++k) print "\t\t" name[k] "=" $k
      print "\tEnd Projection" }' "$catalogue"
}
write_project() { # $1: layer block maker
  { printf 'Begin Project\n\tName=Site\n\tScale=50000\n\tEast=295000\n\tNorth=5630000\n'
    for code in $codes; do $1 "$code"; done
    projection_block 132632
    echo "End Project"
  } > "$project/SampleProject.rvp"
}
shp_layer() {
  for ext in shp shx dbf prj; do cp "$scratch/parcels.$ext" "$project/p$1.$ext"; done
  printf '\tBegin VectorShp\n\t\tName=S%s\n\t\tSource=p%s.shp\n\t\tVisible=1\n\t\tExportGridEpsg=%s\n\tEnd VectorShp\n' \
    "$1" "$1" "$1"
}
mif_layer() {
  printf '\tBegin VectorMif\n\t\tName=M%s\n\t\tSource=S%s.mif\n\t\tVisible=1\n\tEnd VectorMif\n' "$1" "$1"
}
# Steps one after another in one python, which prints the step that failed.
steps() {
  local IFS=';'
  $python "$(dirname "$xwd_py")/panel_steps.py" "$window" /dev/null "$*" || fail "a step of $*"
}
tools=825
# Each layer alone: its row marked, the tool bar dragged to its end,
# Export, the format's row, "Use current" off when asked, the header's
# save (which takes the mark off).
export_each() { # $1: codes, $2: format row y, $3: "off" to leave the map's system, $4: file stem, $5: extension
  local code row k
  for code in $1; do
    row=105 k=0
    for c in $codes; do [ "$c" = "$code" ] && break; row=$((row + 70)); done
    step "258,$row,row $code marked"
    for k in 1 2; do
      xdotool mousemove --window "$window" 260 $tools mousedown 1 mousemove --window "$window" 200 $tools \
        mousemove --window "$window" 120 $tools mousemove --window "$window" 40 $tools mouseup 1
      until_done window_still
    done
    local panel=("35,$tools,Export panel $code" "258,187,Format list $code,window" "600,$2,format chosen $code,window")
    [ "$3" = off ] && panel+=("257,466,Use current off $code")
    steps "${panel[@]}" "250,25,Exported $code"
    until_done test -f "$4$code.$5" || fail "no $4$code.$5"
    # A shapefile's system file is written after its geometry file.
    if [ "$5" = shp ]; then until_done test -s "$4$code.prj" || fail "no $4$code.prj"; fi
  done
}

write_project shp_layer
xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still
press_until_page 140 175 || fail "Layers entry"
export_each "$codes" 500 off "$project/S" mif
export_each "$prj_codes" 290 off "$project/S" shp
app_stop

# The exported files read back as layers of the same project, each exported
# again in the map's system.
write_project mif_layer
app_start "$program"
app_window
until_done window_still
press_until_page 140 175 || fail "Layers entry again"
export_each "$codes" 290 on "$project/M" shp
app_stop
ogr2ogr -f GeoJSON "$scratch/want.json" "$scratch/parcels.shp"
back=()
for code in $codes; do
  [ -f "$project/M$code.shp" ] || continue
  ogr2ogr -f GeoJSON -lco COORDINATE_PRECISION=6 "$scratch/got$code.json" "$project/M$code.shp"
  back+=("$code")
done
# All codes in one python: its start took most of the time of a comparison.
[ ${#back[@]} -eq 0 ] || $python - "$scratch/want.json" "$scratch" "${back[@]}" <<'PY' || fail "read back elsewhere: see above"
# Within a centimetre: the millimetres of the shapefile, and the seven
# parameter shifts there and back again.
import json, sys
from shapely.geometry import shape
def shapes(path):
    return [shape(f["geometry"]) for f in json.load(open(path))["features"]]
want = shapes(sys.argv[1])
bad = 0
for code in sys.argv[3:]:
    got = shapes("%s/got%s.json" % (sys.argv[2], code))
    worst = max((a.hausdorff_distance(b) for a, b in zip(want, got)), default=float("inf"))
    print(code, "read back within", worst, "m")
    if not (len(want) == len(got) == 2 and worst <= 0.01):
        print("FAIL: EPSG:%s read back elsewhere" % code)
        bad += 1
sys.exit(1 if bad else 0)
PY

# Each file's system against PROJ's for its code: the projection on points
# of the code's area of use (on its own datum), and the datum by the same
# grid points taken to WGS 84.
$python - "$project" "$codes" "$prj_codes" <<'PY' || fail "the declared systems"
import math, re, subprocess, sys
folder, codes, prj_codes = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
def run(args, text=""):
    return subprocess.run(args, input=text, capture_output=True, text=True).stdout
def rows(text):
    return [list(map(float, line.split()[:2])) for line in text.splitlines() if line.strip()]
def north_first(wkt):
    # The axes of the system itself: its last coordinate system before any target.
    source = wkt.split("TARGETCRS")[0]
    cs = source[source.rfind("CS["):]
    axis = re.search(r'AXIS\["[^"]*",(\w+)', cs)
    return axis is not None and axis.group(1) == "north"
def to_wgs84(crs, wkt, points):
    if isinstance(crs, list): # a PROJ string: easting first, longitude first
        text = "".join("%.6f %.6f\n" % tuple(p) for p in points)
        return rows(run(["cs2cs", "-f", "%.10f"] + crs + ["+to", "+proj=longlat", "+datum=WGS84"], text))
    flip = north_first(wkt)
    text = "".join("%.6f %.6f\n" % ((y, x) if flip else (x, y)) for x, y in points)
    return [(b, a) for a, b in rows(run(["cs2cs", "-f", "%.10f", crs, "EPSG:4326"], text))]
bad = 0
for code, mif in [(c, "%s/S%s.mif" % (folder, c)) for c in codes] + [(c, "%s/S%s.shp" % (folder, c)) for c in prj_codes]:
    try:
        if mif.endswith(".shp"):
            line = open(mif[:-4] + ".prj").read().strip()
        else:
            line = next(l for l in open(mif, errors="replace") if l.startswith("CoordSys")).strip()
    except (OSError, StopIteration):
        print("FAIL: no system in", mif); bad += 1; continue
    ours = run(["gdalsrsinfo", "-o", "proj4", mif]).strip()
    ours_wkt = run(["gdalsrsinfo", "-o", "wkt2", mif])
    if "+proj=" not in ours:
        print("FAIL: %s: ogrinfo reads no earth system from %s" % (code, line)); bad += 1; continue
    theirs_wkt = run(["projinfo", "-q", "-o", "WKT2_2019", "EPSG:" + code])
    theirs = run(["projinfo", "-q", "-o", "PROJ", "EPSG:" + code]).strip().splitlines()[-1]
    s, w, n, e = map(float, re.search(r"BBOX\[([^\]]*)\]", theirs_wkt).group(1).split(","))
    points = [(w + (e - w) * f, s + (n - s) * (1 - f)) for f in (0.3, 0.5, 0.7)]
    bare = lambda t: [a for a in t.split() if not a.startswith(("+towgs84", "+nadgrids", "+type"))]
    geographic = "+proj=longlat" in ours
    if geographic:
        grid = points
        worst = 0.0
    else:
        text = "".join("%.9f %.9f\n" % p for p in points)
        grid, want = rows(run(["proj", "-f", "%.5f"] + bare(ours), text)), rows(run(["proj", "-f", "%.5f"] + bare(theirs), text))
        worst = max((abs(a - b) for p, q in zip(grid, want) for a, b in zip(p, q)), default=math.inf)
        if len(grid) != 3 or len(want) != 3:
            worst = math.inf
    crs = ours_wkt
    if "+towgs84" not in ours and ", 9999, " in line:
        # GDAL matched the shift to a datum of its own and left its values
        # out: the clause's seven values as the format defines them
        # (rotations in the coordinate frame sense).
        v = [float(x) for x in line.split(", 9999, ")[1].split(",")[1:8]]
        v[3:6] = [-x for x in v[3:6]]
        crs = bare(ours) + ["+towgs84=" + ",".join(repr(x) for x in v)]
    got, expected = to_wgs84(crs, ours_wkt, grid), to_wgs84("EPSG:" + code, theirs_wkt, grid)
    apart = max((math.hypot((p[0] - q[0]) * 111320 * math.cos(math.radians(p[1])), (p[1] - q[1]) * 111320)
                 for p, q in zip(got, expected)), default=math.inf)
    if len(got) != 3 or len(expected) != 3:
        apart = math.inf
    print("%s: %s | projection within %g, datum within %.3f m" % (code, line, worst, apart))
    if worst > 0.001 or apart > 5:
        print("FAIL: %s does not declare EPSG:%s (%s | %s)" % (mif, code, ours, theirs)); bad += 1
sys.exit(1 if bad else 0)
PY
exit $status

#!/usr/bin/env bash
# Every way of adding a vector layer, into a UTM 18N project and a WGS 84
# longitude/latitude one (Xvfb), each row NY8 tracts of its own made by
# ogr2ogr: a KML imported into the open project from the project manager's
# Import page (first, while the project is empty); a shapefile with its
# ".prj", MIF in lon/lat and in UTM, GeoJSON and DXF dropped on the open
# layer manager; a UTM 17N shapefile picked from OneDrive (a stand-in relay
# on the loopback address) in the manager's "File" selector. Each row is
# named once in the project file, and each add zooms the map to the layer:
# the centre the project file keeps (saved with the next row; a last file
# only saves it) is the middle of the extent that ogr2ogr gives the same
# tracts in the project's system. The imported layer's points (python reads
# the ".map") and the fetched shapefile's (ogrinfo, with its system) lie
# within 1 mm of ogr2ogr's; each is then given a field through its
# Attributes page, and the saved file names it and keeps every vertex
# (1 mm, or 1e-9 degree), the shapefile still in its own system. Last, the
# message list says of no failure.
set -u
program=$1
drop=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/NY8_utm18.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }
catalogue="$(dirname "$0")/../../Userdir/Projection/Grid.txt"

here=$(dirname "$0")
files="$scratch/files"
remote="$scratch/remote"
mkdir -p "$files" "$remote" "$RAVOLIN_DATA_ROOT"
# Each row holds its own five tracts, so that each add moves the map
# elsewhere: row n the tracts from 35 n on (NY8 has 281).
few() { echo "SELECT * FROM NY8_utm18 WHERE FID >= $((35 * $1)) AND FID < $((35 * $1 + 5))"; }
make() {
  local n=$1
  shift
  # DXF keeps no attributes: ogr2ogr says so for each, and goes on.
  ogr2ogr "$@" "$shapes/NY8_utm18.shp" -sql "$(few $n)" 2> "$scratch/make.txt" \
    || { echo "FAIL: ogr2ogr $*: $(cat "$scratch/make.txt")"; exit 1; }
}
make 0 -t_srs EPSG:32618 "$files/t_shp.shp"
make 1 -f "MapInfo File" -t_srs EPSG:4326 "$files/t_mifll.mif"
make 2 -f "MapInfo File" -t_srs EPSG:32618 "$files/t_mifutm.mif"
make 3 -f GeoJSON -t_srs EPSG:4326 "$files/t_json.geojson"
# A DXF names no system: its numbers are taken as the map's own, so each
# project gets one in its own system.
make 4 -f DXF -t_srs EPSG:32618 "$files/t_dxf18.dxf"
make 5 -f DXF -t_srs EPSG:4326 "$files/t_dxfll.dxf"
cp "$files/t_json.geojson" "$files/t_end.geojson"
# The import's selector lists the data root.
make 6 -f KML -t_srs EPSG:4326 -nln t_kml "$RAVOLIN_DATA_ROOT/t_kml.kml"
make 7 -t_srs EPSG:32617 "$remote/t_drv.shp"
number() { case $1 in t_shp*) echo 0;; t_mifll*) echo 1;; t_mifutm*) echo 2;; t_json*) echo 3;; t_dxf18*) echo 4;;
  t_dxfll*) echo 5;; t_kml*) echo 6;; t_drv*) echo 7;; esac; }

# The drive relay holds the shapefile's members, listed in its root.
$python "$here/../support/fake_drive_relay.py" > "$scratch/port.txt" &
relay_pid=$!
on_exit "kill $relay_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the relay did not start"; exit 1; }
relay="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() {
  $python -c 'import sys, urllib.request
sys.stdout.write(urllib.request.urlopen(sys.argv[1], sys.stdin.buffer.read(), timeout=60).read().decode())' "$relay$1"
}
members=$(cd "$remote" && ls t_drv.*)
items=
for m in $members; do
  printf '{"id":"ID-%s","base64":"%s"}' "$m" "$(base64 -w0 "$remote/$m")" | control /control/file > /dev/null \
    || { echo "FAIL: the relay took no $m"; exit 1; }
  items="$items${items:+,}[\"ID-$m\",\"file\",\"2024-01-02 03:04:05Z\",\"$(stat -c %s "$remote/$m")\",\"$m\"]"
done
echo "{\"path\":\"\",\"items\":[$items]}" | control /control/items > /dev/null || { echo "FAIL: the listing"; exit 1; }
# A token from an earlier sign-in.
printf 'R-stored' > "$RAVOLIN_DATA_ROOT/rv-one-drive-api.txt"

# The project's Projection block, from the catalogue's row of the EPSG code.
projection() {
  $python - "$catalogue" "$1" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8")]
head = rows[0]
row = next(r for r in rows[1:] if len(r) > 1 and r[1] == sys.argv[2])
print("\tBegin Projection")
for key, value in zip(head, row):
    if key not in ("TypeOld", "Proj4"):
        print("\t\t%s=%s" % (key, value))
print("\tEnd Projection")
PY
}
# Row $2's tracts in EPSG $1 by ogr2ogr (full precision).
expected() {
  rm -f "$scratch/expected.gpkg"
  ogr2ogr -f GPKG -t_srs "EPSG:$1" "$scratch/expected.gpkg" "$shapes/NY8_utm18.shp" -sql "$(few $2)" 2> /dev/null
}
# Their extent.
extent_of() {
  expected "$@"
  $python -c "
from osgeo import ogr
data = ogr.Open('$scratch/expected.gpkg')
x0, x1, y0, y1 = data.GetLayer(0).GetExtent()
print(repr(x0), repr(y0), repr(x1), repr(y1))"
}
# Every point of a layer file against ogr2ogr's, in order, within $2 map
# units: a ".map" as map_points.py reads it, any other file as OGR reads
# it, which must then name EPSG $3.
same_points() {
  $python - "$1" "$scratch/expected.gpkg" "$2" "$3" "$here/map_points.py" <<'PY'
import subprocess, sys
from osgeo import ogr
ogr.UseExceptions()
path, want_path, tolerance, epsg, reader = sys.argv[1:6]
def points(layer):
    out = []
    def walk(g):
        if g.GetGeometryCount():
            for i in range(g.GetGeometryCount()):
                walk(g.GetGeometryRef(i))
        else:
            out.extend((g.GetX(i), g.GetY(i)) for i in range(g.GetPointCount()))
    for feature in layer:
        walk(feature.GetGeometryRef())
    return out
# Each dataset is held while its layer is read: GDAL frees the layer with it.
source = ogr.Open(want_path)
want = points(source.GetLayer(0))
if path.endswith(".map"):
    text = subprocess.run([sys.executable, reader, path], capture_output=True, text=True, check=True).stdout
    got = [tuple(map(float, line.split())) for line in text.splitlines()]
else:
    data = ogr.Open(path)
    srs = data.GetLayer(0).GetSpatialRef()
    code = None
    if srs is not None:
        srs.AutoIdentifyEPSG()
        code = srs.GetAuthorityCode(None)
    if code != epsg:
        sys.exit("the file's system is EPSG %s, not %s" % (code, epsg))
    got = points(data.GetLayer(0))
if len(got) != len(want):
    sys.exit("%d points, ogr2ogr has %d" % (len(got), len(want)))
worst = max(max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(got, want))
if worst > float(tolerance):
    sys.exit("a point is %g map units from where ogr2ogr puts it" % worst)
PY
}

step() { $python "$here/../support/panel_steps.py" "$window" /dev/null "$1" || fail "P$epsg: $1"; }
text_at() { $python "$here/../support/screen_text.py" "$scratch/$1.xwd" "$2" "$3" "$4" "$5"; }
# Where a label stands in the left panel's rows, once it is drawn.
row_of() {
  local at= label=$1
  until_done eval 'at=$(label_place "$label" 0 70 280 790)' || return 1
  echo "${at#* }"
}
# The KML from the project manager's Import page into the open project.
import_kml() {
  local y
  press_until_page 105 105 || { fail "P$epsg: Projects did not open"; return 1; }
  step "175,105,Import tab"
  step "140,175,File based project"
  y=$(row_of t_kml.kml) || { fail "P$epsg: the import's selector does not list t_kml.kml"; return 1; }
  step "140,$y,t_kml.kml"
  # The target's switch stands at the row's right end.
  step "250,105,Use current"
  until_done eval 'shot target; text_at target 0 70 280 140 | grep -qi "use current"' \
    || { fail "P$epsg: the import's target stayed a new project"; return 1; }
  step "140,825,Import"
  # The import's end on the interface thread zooms to the layers and then
  # opens the layer manager, where the next row is dropped: its header is
  # the end (a message card that goes by itself may be missed).
  until_done label_place Layers 0 0 280 70 > /dev/null || { fail "P$epsg: the import did not end"; return 1; }
}
# The shapefile from OneDrive in the layer manager's "File" selector.
fetch_drive() {
  local ups y
  step "105,825,File"
  # The selector starts in the project folder: up once for each part of
  # its path, and once more to the data sources.
  ups=$(( $(echo "$project" | tr '/' '\n' | grep -c .) + 1 ))
  for _ in $(seq $ups); do step "140,105,one folder up"; done
  y=$(row_of "One Drive") || { fail "P$epsg: no One Drive source"; return 1; }
  step "140,$y,One Drive"
  y=$(row_of t_drv.shp) || { fail "P$epsg: the drive lists no t_drv"; return 1; }
  step "100,$y,t_drv fetched,window"
}

tools=825
# The list's first layer (the newest) made editable and given a new field
# "Height" on its Attributes page, which saves it; the header's left end
# goes back to the list.
add_field() {
  local y
  step "140,105,$1 panel"
  # The panel opens on the page last shown, its tabs from the left: Style,
  # then General, so that each tap changes the page.
  step "105,105,$1 Style tab"
  step "35,105,$1 General tab"
  # A layer is added read-only: its General page's Editable box opens it.
  y=$(row_of Editable) || { fail "P$epsg: $1 has no Editable row"; return 1; }
  step "257,$((y + 25)),$1 Edit"
  tabs_left
  step "105,105,$1 Attributes tab"
  step "35,$tools,$1 New field"
  type_field_name Height
  step "252,25,$1 Save Height"
  step "60,35,$1 back to the list"
}
# The fields a layer file names: a ".map" by its ".tab" (map_points.py),
# any other file by ogrinfo.
fields_of() {
  case $1 in
    *.map) $python "$here/map_points.py" --fields "${1%.map}.tab" ;;
    *) ogrinfo -so -al "$1" 2> /dev/null | sed -n 's/^\([^ :]*\): .*/\1/p' ;;
  esac
}
# Every vertex of a layer file, "x y" a line in file order: a ".map" by
# map_points.py, any other file by ogrinfo.
vertices() {
  case $1 in
    *.map) $python "$here/map_points.py" "$1" ;;
    *) ogrinfo -q -al "$1" 2> /dev/null | $python -c '
import sys
from shapely import wkt
for line in sys.stdin:
    line = line.strip()
    if line.startswith(("POLYGON", "MULTIPOLYGON")):
        g = wkt.loads(line)
        for p in getattr(g, "geoms", [g]):
            for ring in [p.exterior, *p.interiors]:
                for x, y in ring.coords:
                    print(repr(x), repr(y))' ;;
  esac
}
# A row's file given a field through the window: the field is in the file,
# and every vertex is where it was, within $2 (its units).
field_kept() {
  local file=$1 unit=$2
  vertices "$file" > "$scratch/before.txt"
  [ -s "$scratch/before.txt" ] || { fail "P$epsg: no vertices read from $file"; return 1; }
  add_field "$3" || return 1
  until_done eval 'fields_of "$file" | grep -qx Height' \
    || { fail "P$epsg: no Height in the saved $file: $(fields_of "$file" | tr '\n' ' ')"; return 1; }
  vertices "$file" > "$scratch/after.txt"
  $python - "$scratch/before.txt" "$scratch/after.txt" "$unit" <<'PY' || fail "P$epsg: the save of $file moved it: $(cat "$scratch/kept.txt")"
import sys
def read(path):
    return [tuple(map(float, line.split())) for line in open(path)]
a, b = read(sys.argv[1]), read(sys.argv[2])
if len(a) != len(b):
    sys.exit("%d vertices, %d before" % (len(b), len(a)))
worst = max(max(abs(p[0] - q[0]), abs(p[1] - q[1])) for p, q in zip(a, b))
if worst > float(sys.argv[3]):
    sys.exit("a vertex moved %g" % worst)
PY
}

# One project: its EPSG code, the tolerance of the centre and the points,
# and its rows: "import", "drive" or a file to drop.
run_project() {
  epsg=$1 tolerance=$2
  # A saved vertex stays within 1 mm, or 1e-9 degree.
  kept=0.001
  [ "$epsg" = 4326 ] && kept=1e-9
  shift 2
  local row name last=
  project="$RAVOLIN_DATA_ROOT/P$epsg"
  rvp="$project/P$epsg.rvp"
  mkdir -p "$project"
  { printf 'Begin Project\n\tName=P%s\n\tScale=5000\n\tEast=0\n\tNorth=0\n' "$epsg"; projection "$epsg"
    echo "End Project"; } > "$rvp"
  printf 'Begin Settings\n\tLastProject=%s\n\tDriveRelayUrl=%s/hu/api/\nEnd\n' "$rvp" "$relay" \
    > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
  app_start "$program"
  app_window
  for row in "$@"; do
    case $row in
      import) name="t_kml areas"; import_kml || continue ;;
      drive) name=t_drv; fetch_drive || continue ;;
      *)
        name=${row%.*}
        [ -n "$last" ] || press_until_page 140 175 || { fail "P$epsg: Layers entry"; break; }
        eval "$(xdotool getwindowgeometry --shell "$window")"
        "$drop" "$window" $((X + 800)) $((Y + 400)) "$files/$row" > "$scratch/drop.txt" 2>&1 \
          || { fail "P$epsg: the drop of $row was not taken: $(cat "$scratch/drop.txt")"; continue; } ;;
    esac
    until_done eval '$python "$here/project_tree.py" "$rvp" | grep -q "^$name\(,\|$\)"' \
      || { fail "P$epsg: $row gave no row: $($python "$here/project_tree.py" "$rvp")"; continue; }
    [ "$($python "$here/project_tree.py" "$rvp" | tr ',' '\n' | grep -cx "$name")" = 1 ] \
      || fail "P$epsg: $name is not named once: $($python "$here/project_tree.py" "$rvp")"
    # The project is saved as the row is added, before the zoom: the view
    # of one row is in the file with the next.
    [ -n "$last" ] && check "$last"
    last=$name
    case $row in
      import) expected "$epsg" 6 && same_points "$project/$name.map" "$tolerance" "$epsg" > "$scratch/points.txt" 2>&1 \
                || fail "P$epsg: the imported layer: $(cat "$scratch/points.txt")"
              field_kept "$project/$name.map" "$kept" "$name" ;;
      drive) expected 32617 7 && same_points "$project/t_drv.shp" 0.001 32617 > "$scratch/points.txt" 2>&1 \
               || fail "P$epsg: the fetched shapefile: $(cat "$scratch/points.txt")"
             # Saved in its own system, whatever the map's.
             field_kept "$project/t_drv.shp" 0.001 t_drv \
               && { same_points "$project/t_drv.shp" 0.001 32617 > "$scratch/points.txt" 2>&1 \
                      || fail "P$epsg: the saved shapefile: $(cat "$scratch/points.txt")"; } ;;
      # The last file only saves the view of the one before.
      t_end.geojson) last= ;;
    esac
  done
  # The message list (the menu's Software, its Messages row): no add and
  # no save on the way said it failed.
  step "60,25,Layers closed"
  step "140,525,Software"
  step "140,175,Messages"
  shot messages
  local said
  said=$(text_at messages 0 70 280 790 | tr '\n' ' ')
  echo "$said" | grep -qiE "fail|cannot|error|saving|wait" && fail "P$epsg: the messages say: $said"
  kill -0 "$app_pid" 2> /dev/null || fail "P$epsg: the program ended"
  app_stop
}
check() {
  local extent
  extent=$(extent_of "$epsg" "$(number "$1")")
  centred "$rvp" "$tolerance" $extent \
    || fail "P$epsg: $1 is not centred where ogr2ogr puts it: $(centred "$rvp" "$tolerance" $extent -v)"
}
centred() {
  $python - "$@" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8-sig").read()
east = float(re.search(r"^\s*East=(\S+)", text, re.M).group(1))
north = float(re.search(r"^\s*North=(\S+)", text, re.M).group(1))
tolerance = float(sys.argv[2])
x0, y0, x1, y1 = map(float, sys.argv[3:7])
if len(sys.argv) > 7:
    print("centre", east, north, "ogr2ogr", (x0 + x1) / 2, (y0 + y1) / 2)
sys.exit(0 if abs(east - (x0 + x1) / 2) <= tolerance and abs(north - (y0 + y1) / 2) <= tolerance else 1)
PY
}

xvfb_start
run_project 32618 0.001 import t_shp.shp t_mifll.mif t_mifutm.mif t_json.geojson t_dxf18.dxf drive t_end.geojson
run_project 4326 1e-8 import t_shp.shp t_mifll.mif t_mifutm.mif t_json.geojson t_dxfll.dxf drive t_end.geojson
exit $status

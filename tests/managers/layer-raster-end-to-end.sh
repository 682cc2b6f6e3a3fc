#!/usr/bin/env bash
# The raster, tile and WMS panels in the running program, in a real X
# server: the menu's "Layers" lists the sample's Ortho, and File adds
# spData's elev.tif (with the world file gdal_translate writes). Display: another colour mode
# on Ortho changes the map; Online adds a tile server of the list (a
# gdal2tiles tree that python's http.server serves on loopback, asked for
# tiles) and a WMS server (MapServer's CGI behind the loopback front) whose
# Connect shows its layers and whose Save asks it for maps; the project file
# holds them. Then elev: Hillshade changes the map; Georef: the upper-left x
# typed in, the world file saved over the old one after "Overwrite?", and
# gdalinfo reads the new geotransform from it.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, a row 70 pixels high.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs gdal_translate gdalinfo gdal2tiles.py mapserv
elev=/usr/lib/R/site-library/spData/raster/elev.tif
[ -f "$elev" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
cp "$source_dir/Userdir/SampleProject/Ortho.tif" "$project/"
gdal_translate -q -co TFW=YES "$elev" "$project/elev.tif" || { echo "FAIL: gdal_translate"; exit 1; }

# The tile server: a gdal2tiles tree on loopback.
tiles="$scratch/tiles"
gdal_translate -q -of VRT -ot Byte -scale "$elev" "$scratch/t.vrt" 2> /dev/null
gdal2tiles.py -q --xyz -z 0-1 -w none "$scratch/t.vrt" "$tiles" 2> /dev/null
[ -f "$tiles/0/0/0.png" ] || { echo "FAIL: gdal2tiles made no tiles"; exit 1; }
$python -u -m http.server 0 --bind 127.0.0.1 --directory "$tiles" > "$scratch/tiles.log" 2>&1 &
tiles_pid=$!
on_exit 'kill $tiles_pid 2> /dev/null'
until_done grep -qs " port " "$scratch/tiles.log"
tile_port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$scratch/tiles.log" | head -n1)
[ -n "$tile_port" ] || { echo "FAIL: no tile server"; exit 1; }

# The WMS server: two vector layers behind the front.
wms="$scratch/wms"
mkdir -p "$wms"
cat > "$wms/wells.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[21.6,47.5]}}]}
JSON
cat > "$wms/roads.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[21.5,47.4],[21.7,47.6]]}}]}
JSON
printf 'CONFIG\n ENV\n  MS_MAP_PATTERN "."\n END\nEND\n' > "$wms/ms.conf"
$python "$source_dir/tests/support/mapserver_front.py" "$wms" > /dev/null 2>&1 &
front_pid=$!
on_exit 'kill $front_pid 2> /dev/null'
until_done test -s "$wms/port"
wms_port=$(head -n1 "$wms/port" 2> /dev/null)
[ -n "$wms_port" ] || { echo "FAIL: no front"; exit 1; }
# GetMap goes where the capabilities say: the front's own address.
cat > "$wms/t.map" <<MAPFILE
MAP
 NAME "site"
 EXTENT 21 47 22 48
 SIZE 256 256
 PROJECTION "init=epsg:4326" END
 WEB METADATA "wms_title" "Site maps" "wms_onlineresource" "http://127.0.0.1:$wms_port/cgi?" "wms_srs" "EPSG:4326"
  "wms_enable_request" "*" END END
 LAYER NAME "wells" TYPE POINT CONNECTIONTYPE OGR CONNECTION "wells.geojson" STATUS ON
  PROJECTION "init=epsg:4326" END METADATA "wms_title" "Wells" END
  CLASS STYLE COLOR 0 0 255 SIZE 8 END END END
 LAYER NAME "roads" TYPE LINE CONNECTIONTYPE OGR CONNECTION "roads.geojson" STATUS ON
  PROJECTION "init=epsg:4326" END METADATA "wms_title" "Roads" END
  CLASS STYLE COLOR 255 0 0 WIDTH 3 END END END
END
MAPFILE

printf 'Begin TMS Data\n\tName=Loopback tiles\n\tServerName=loopback\n\tURL=http://127.0.0.1:%s/${z}/${x}/${y}.png\n\tRasterFormat=1\n\tSecureConn=0\n\tDomain=127.0.0.1\n\tPort=%s\n\tURI=/@4/@2/@3.@5\nEnd\n' \
  "$tile_port" "$tile_port" > "$RAVOLIN_DATA_ROOT/Ravolin.tms"
printf 'Begin WMS Data\n\tName=Site maps\n\tURL=http://127.0.0.1:%s/cgi?\n\tEPSG=4326\n\tMinX=21\n\tMinY=47\n\tMaxX=22\n\tMaxY=48\nEnd\n' \
  "$wms_port" > "$RAVOLIN_DATA_ROOT/Ravolin.wms"
rvp="$project/SampleProject.rvp"
sed -n '/^\tBegin Projection/,/^\tEnd Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp" > "$scratch/projection"
{
  printf 'Begin Project\n\tName=SampleProject\n\tScale=5000\n\tEast=547081.4\n\tNorth=5264286.7\n'
  printf '\tBegin RasterTif\n\t\tName=Ortho\n\t\tSource=Ortho.tif\n\t\tVisible=1\n\tEnd RasterTif\n'
  cat "$scratch/projection"
  printf 'End Project\n'
} > "$rvp"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

block() { awk -v n="Name=$1" '/^\tBegin /{b=""} {b=b $0 "\n"} index($0, n){f=1} /^\tEnd /{if(f) printf "%s", b; f=0}' "$rvp"; }
# The map part of the window (right of the left panel) as a digest.
map_digest() {
  xwd -id "$window" -silent > "$scratch/map.xwd" 2> /dev/null || return 1
  $python - "$scratch/map.xwd" "$(dirname "$xwd_py")" <<'PY'
import hashlib, sys
sys.path.insert(0, sys.argv[2])
from xwd import load
w, h, bpl, px = load(sys.argv[1])
print(hashlib.md5(b"".join(px[y * bpl + 300 * 4:(y + 1) * bpl] for y in range(h))).hexdigest())
PY
}
map_changed() { [ "$(map_digest)" != "$1" ]; }
tools=825
# A tab press: the page may already be the remembered one.
tab() { xdotool mousemove --window "$window" "$1" 105 click 1; until_done window_still; }

press_until_page 140 175 || fail "Layers entry"
shot list
# File: elev.tif (the first row of the project folder) checked and added;
# a raster goes above the first raster of the list.
step "105,$tools,File"
step "255,175,elev.tif checked"
step "250,25,Add,window"
until_done grep -q "Source=.*elev.tif" "$rvp" || fail "the added elev.tif is not in the project"
shot added
step "140,175,Ortho panel"
tab 105
shot display
# Another colour mode on Ortho: the false composite (third of the list).
before=$(map_digest)
step "258,190,Color mode list,window"
step "670,290,GRN,window"
until_done map_changed "$before" || fail "GRN did not change the map"
shot grn
step "60,35,Ortho panel closed"
# Online: the list's tile server.
step "175,$tools,Online"
shot online
step "140,105,TMS section"
# The list's entry is the last of the section: dragged into view.
xdotool mousemove --window "$window" 140 650 mousedown 1 mousemove --window "$window" 140 550 \
  mousemove --window "$window" 140 400 mousemove --window "$window" 140 250 mouseup 1
until_done window_still
step "140,665,Loopback tiles"
until_done grep -q "Begin RasterTMS" "$rvp" || fail "the tile layer is not in the project"
# That save holds Ortho's new mode too.
block Ortho | grep -q "ColorMode=4" || fail "Ortho's colour mode: $(block Ortho | grep ColorMode)"
block "Loopback tiles" | grep -q "ServerType=XYZTMS" || fail "the tile layer's block: $(block "Loopback tiles")"
until_done grep -q '"GET /[0-9]*/[0-9]*/[0-9]*.png' "$scratch/tiles.log" || fail "no tile was asked for: $(cat "$scratch/tiles.log")"
shot tiles

# Online: the list's WMS server, then its panel's Connect and Save.
step "175,$tools,Online again"
step "140,175,WMS section"
step "140,245,Site maps"
shot wms_added
step "140,315,WMS panel"
tab 105
step "140,455,Connect"
until_done grep -q "GetCapabilities" "$wms/requests.log" || fail "Connect asked for no capabilities"
shot layers
# The server's top layer ticked (its whole tree), then Save draws it.
step "250,175,Tick the layers"
# Save changes nothing on the page itself: what it wrote and asked for tells.
xdotool mousemove --window "$window" 140 755 click 1
until_done grep -q "LayerNames=.*wells" "$rvp" || fail "the WMS choice is not in the project: $(block "Site maps")"
until_done grep -q "GetMap" "$wms/requests.log" || fail "no map was asked for: $(cat "$wms/requests.log")"
shot wms_saved
step "60,35,WMS panel closed"
# elev: zoomed to by its header's right end, then Hillshade.
step "140,105,elev panel"
xdotool mousemove --window "$window" 255 35 click 1
until_done window_still
tab 105
before=$(map_digest)
step "258,190,elev mode list,window"
step "670,710,Hillshade,window"
until_done map_changed "$before" || fail "Hillshade did not change the map"
shot hillshade
# Georef: the upper-left x typed in moves the image.
tab 175
step "140,175,Upper left x,window"
shot typing
xdotool type --window "$window" --delay 80 "10.25"
xdotool key --window "$window" Return
until_done window_still
shot moved
step "105,825,Save world file,window"
step "580,455,Overwrite OK,window"
saved() { [ "$(head -n1 "$project/elev.tfw" | tr -d '\r')" = 0.5 ] && grep -q '^10.25' "$project/elev.tfw"; }
until_done saved || fail "the world file: $(cat "$project/elev.tfw")"
origin=$(gdalinfo --config GDAL_GEOREF_SOURCES WORLDFILE "$project/elev.tif" | sed -n 's/^Origin = (\(.*\))$/\1/p')
[ "$origin" = "10.000000000000000,1.500000000000000" ] || fail "gdalinfo reads the origin $origin"
step "60,35,elev panel closed"


kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

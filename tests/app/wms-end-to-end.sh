#!/usr/bin/env bash
# A WMS layer in the running program: a project whose only layer is a WMS
# layer of MapServer's CGI behind the loopback front, over the sample
# project's area. The first render asks for the view's GetMap tiles in the
# background; once they arrive the window shows the map's one colour
# (200, 60, 20), and the front saw GetMap requests in the layer's system.
# Then the Info tool's tap asks for the feature info behind a progress
# entry with its stop mark: stopped, then answered and shown as the front
# answers.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs mapserv gdal_create cs2cs

# The map: one plain-coloured GeoTIFF of 0.2 degrees around the project's centre.
wms="$scratch/wms"
mkdir -p "$wms"
read lat lon _ < <(echo 547081.4 5264286.7 | cs2cs -f %.6f EPSG:32634 EPSG:4326)
west=$($python -c "print(round($lon - 0.1, 6))"); east=$($python -c "print(round($lon + 0.1, 6))")
south=$($python -c "print(round($lat - 0.1, 6))"); north=$($python -c "print(round($lat + 0.1, 6))")
gdal_create -q -of GTiff -outsize 64 64 -bands 3 -burn 200 -burn 60 -burn 20 -a_srs EPSG:4326 \
  -a_ullr "$west" "$north" "$east" "$south" "$wms/fill.tif" || { echo "FAIL: no GeoTIFF"; exit 1; }
cat > "$wms/t.map" <<MAPFILE
MAP
 NAME "e2e"
 EXTENT $west $south $east $north
 SIZE 256 256
 PROJECTION "init=epsg:4326" END
 WEB METADATA "wms_title" "End to end" "wms_srs" "EPSG:4326 EPSG:3857" "wms_enable_request" "*" END END
 LAYER NAME "fill" TYPE RASTER DATA "fill.tif" STATUS ON TEMPLATE "t"
  METADATA "wms_title" "Fill" "wms_include_items" "all" END END
END
MAPFILE
printf 'CONFIG\n ENV\n  MS_MAP_PATTERN "."\n END\nEND\n' > "$wms/ms.conf"
$python "$source_dir/tests/support/mapserver_front.py" "$wms" > /dev/null 2>&1 &
server_pid=$!
on_exit 'kill $server_pid 2> /dev/null'
until_done test -s "$wms/port"
port=$(head -n1 "$wms/port" 2> /dev/null)
[ -n "$port" ] || { echo "FAIL: no front"; exit 1; }

mkdir -p "$scratch/project"
{
  printf 'Begin Project\r\n\tName=WmsProject\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
  printf '\tBegin RasterWMS\r\n\t\tName=Fill\r\n\t\tVisible=1\r\n'
  printf '\t\tURL=http://127.0.0.1:%s/cgi\r\n\t\tEPSG=4326\r\n' "$port"
  printf '\t\tMinX=%s\r\n\t\tMinY=%s\r\n\t\tMaxX=%s\r\n\t\tMaxY=%s\r\n' "$west" "$south" "$east" "$north"
  printf '\t\tVersion=1.1.1\r\n\t\tLayerNames=fill\r\n\tEnd RasterWMS\r\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf 'End Project\r\n'
} > "$scratch/project/WmsProject.rvp"

xvfb_start
app_start "$program" "$scratch/project/WmsProject.rvp"
app_window
cat > "$scratch/map.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[2])
from xwd import *
hits = count(load(sys.argv[1]), (200, 60, 20))
sys.exit(0 if hits >= 20000 else 1)
PY
map_shows() {
  xwd -id "$window" -silent > "$scratch/map.xwd" 2> /dev/null && $python "$scratch/map.py" "$scratch/map.xwd" "$(dirname "$xwd_py")"
}
until_done map_shows || { fail "the WMS map does not show"; tail -n 20 "$scratch/out.txt"; }
grep -q "request=GetMap&styles=&layers=fill&bbox=.*&srs=EPSG:4326&format=image/png" "$wms/requests.log" \
  || { fail "no GetMap tile request"; cat "$wms/requests.log"; }
ls "$RAVOLIN_DATA_ROOT/Background/127.0.0.1.Fill/" > /dev/null 2>&1 || fail "no tile cache folder"

# The Info tool's tap asks the service for its feature info on the busy
# worker. Held, the window draws the progress entry with its stop mark; the
# stop ends it with a message. Held again and released: the result row, and
# its text, read from the screen, is what the front answers for that request.
until_done window_still
feature_asks() { grep -c "request=GetFeatureInfo" "$wms/requests.log" 2> /dev/null || true; }
tap_map() {
  local asked
  asked=$(feature_asks)
  xdotool mousemove --window "$window" 700 500 click 1
  until_done eval '[ "$(feature_asks)" -gt "$asked" ]'
}
echo "request=GetFeatureInfo" > "$wms/hold"
tap_map || fail "the Info tap asked nothing"
# tesseract may read the "p" of "map" as an "n".
until_done upper_text 300,72,1000,99 "asking\s*the\s*ma\S\s*server" ||
  fail "no progress entry while the feature info was held: $(cat "$scratch/upper.txt")"
[ -n "$(stop_mark)" ] || fail "no stop mark beside the feature info's progress"
until_done press_stop || fail "the stop mark took no press"
until_done upper_text 280,60,1340,330 "request\s+stopped" || fail "the stop said nothing: $(cat "$scratch/upper.txt")"
until_done window_still
tap_map || fail "the second Info tap asked nothing"
rm -f "$wms/hold"
until_done upper_text 1059,140,1340,210 "GetFeature" || fail "no result row: $(cat "$scratch/upper.txt")"
act_and_wait "the result's text" xdotool mousemove --window "$window" 1200 175 click 1
until_done upper_text 1059,440,1340,700 "value.list" || fail "the result's text is not shown: $(cat "$scratch/upper.txt")"
# The same request asked of the front again: its values are the ones shown.
$python - "http://127.0.0.1:$port$(grep "request=GetFeatureInfo" "$wms/requests.log" | tail -n1 | cut -d' ' -f2)" \
  "$scratch/upper.txt" <<'PY' || fail "the shown feature info differs from the service's answer"
import re, sys, urllib.request
answer = urllib.request.urlopen(sys.argv[1], timeout=30).read().decode()
shown = "".join(open(sys.argv[2]).read().split())
# The pixel's values in the answer's order; the point's coordinates first
# are left out, as tesseract may misread long numbers.
values = [v for n, v in re.findall(r"^\s*(\w+) = '([^']*)'", answer, re.M) if n not in ("x", "y")]
seen = re.findall(r"'([^']*)'", shown)[-len(values):] if values else []
if not values or seen != values:
    print("answer:", answer, "shown:", shown, file=sys.stderr)
sys.exit(0 if values and seen == values else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
exit $status

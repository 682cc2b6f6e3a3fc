#!/usr/bin/env bash
# A WFS layer in the running program: a project whose only layer is a WFS
# layer of the loopback server, over the sample project's area. After the
# first render the map view's reload worker fetches the features of the view
# and the window shows the layer's magenta parcel.
set -u
program=$1
source_dir=$2
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
for tool in Xvfb xdotool xwd $python; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
scratch=$(mktemp -d)
xvfb_pid=
app_pid=
server_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

$python "$source_dir/tests/support/http_test_server.py" > "$scratch/port" 2> /dev/null &
server_pid=$!
for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.05; done
port=$(head -n1 "$scratch/port")
[ -n "$port" ] || { echo "FAIL: no server"; exit 1; }

mkdir -p "$scratch/project"
{
  printf 'Begin Project\r\n\tName=WfsProject\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
  printf '\tBegin VectorWFS\r\n\t\tName=Parcels\r\n\t\tVisible=1\r\n'
  printf '\t\tURL=http://127.0.0.1:%s/serve/services/wfs/sample\r\n\t\tLayer=parcels\r\n' "$port"
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tLabel=Parcels\r\n\t\t\tLineSize=1\r\n'
  printf '\t\t\tLineColor=-65281\r\n\t\t\tFillColor=-65281\r\n\t\tEnd Class\r\n\tEnd VectorWFS\r\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf 'End Project\r\n'
} > "$scratch/project/WfsProject.rvp"

exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$scratch/display")"
export RAVOLIN_DATA_ROOT="$scratch/root"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$program" "$scratch/project/WfsProject.rvp" > "$scratch/out.txt" 2>&1 &
app_pid=$!
window=
for _ in $(seq 60); do
  window=$(xdotool search --name '^Ravolin$' 2> /dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: no window"; exit 1; }
for attempt in $(seq 30); do
  sleep 0.2
  xwd -id "$window" -silent > "$scratch/shot.xwd" 2> /dev/null || continue
  $python - "$scratch/shot.xwd" <<'PY' && break
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
pixels = data[header[0] + header[19] * 12:]
# 32-bit pixels, blue green red first on this visual.
hits = sum(1 for i in range(0, len(pixels) - 4, 4) if pixels[i:i + 3] == bytes((255, 0, 255)))
sys.exit(0 if hits >= 500 else 1)
PY
  [ "$attempt" = 30 ] && { echo "FAIL: the WFS features do not show"; tail -n 20 "$scratch/out.txt"; exit 1; }
done
# The features came through the layer's requests: schema, then the view's box.
queries=$(curl -s "http://127.0.0.1:$port/queries?path=/serve/services/wfs/sample" 2> /dev/null \
  || $python -c "import urllib.request,sys; print(urllib.request.urlopen(sys.argv[1]).read().decode())" \
       "http://127.0.0.1:$port/queries?path=/serve/services/wfs/sample")
echo "$queries" | grep -q "request=DescribeFeatureType&TypeName=parcels" || { echo "FAIL: no schema request"; exit 1; }
echo "$queries" | grep -q "request=GetFeature&typeName=parcels&maxFeatures=5000&BBOX=" || { echo "FAIL: no feature request with the view's box"; echo "$queries"; exit 1; }
exit 0

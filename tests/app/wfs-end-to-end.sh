#!/usr/bin/env bash
# A WFS layer in the running program: a project whose only layer is a WFS
# layer of the loopback server, over the sample project's area. After the
# first render the map view's reload worker fetches the features of the view
# and the window shows the layer's magenta parcel.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
server_pid=
on_exit '[ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null'

$python "$source_dir/tests/support/http_test_server.py" > "$scratch/port" 2> /dev/null &
server_pid=$!
until_done eval '[ -s "$scratch/port" ]' || true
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

xvfb_start

app_start "$program" "$scratch/project/WfsProject.rvp"
app_window
for attempt in $(seq 30); do
  sleep 0.2
  xwd -id "$window" -silent > "$scratch/shot.xwd" 2> /dev/null || continue
  $python - "$scratch/shot.xwd" "$xwd_py" <<'PY' && break
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, count
sys.exit(0 if count(load(sys.argv[1]), (255, 0, 255)) >= 500 else 1)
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

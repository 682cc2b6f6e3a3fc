#!/usr/bin/env bash
# A sparse wide GeoJSON in the running program: a project whose layer is a
# GeoJSON of 20,000 points over 100,000 property names, five of them each
# (by python), opens with the points drawn, the program's memory at its peak
# well under a gigabyte, and no sanitizer report; the file is left as it
# was. Read from an xwd screenshot and /proc. (ogrinfo is not asked: its
# reader takes minutes over a file this wide.)
set -u
program=$1
source "$(dirname "$0")/../../support/xvfb_common.sh"
xvfb_start

mkdir -p "$scratch/root" "$scratch/project"
window_place 1000 700
$python - "$scratch/project/wide.geojson" <<'PY' || { echo "FAIL: python did not write the file"; exit 1; }
import json, sys
features = []
for i in range(20000):
    props = {}
    for k in range(5):
        n = i * 5 + k
        props["prop%d" % n] = [i * 7 - n, i * 0.125 - n * 0.001, "v%d_%d" % (i, n)][n % 3]
    features.append({"type": "Feature", "properties": props, "geometry": {"type": "Point",
        "coordinates": [21.6255 + (i % 200) * 0.00002, 47.5285 + (i // 200) * 0.00003]}})
json.dump({"type": "FeatureCollection", "features": features}, open(sys.argv[1], "w"))
PY
cp "$scratch/project/wide.geojson" "$scratch/wide.orig"
{
  printf 'Begin Project\r\n\tName=Wide\r\n\tScale=5000\r\n\tEast=547000\r\n\tNorth=5264250\r\n'
  printf '\tBegin VectorGeoJson\r\n\t\tName=Wide\r\n\t\tSource=wide.geojson\r\n\t\tVisible=1\r\n'
  printf '\t\tBegin Class\r\n\t\t\tVisible=1\r\n\t\t\tSymbol=1001\r\n\t\t\tSymbolSize=12\r\n'
  printf '\t\t\tSymbolColor=-14759906\r\n\t\tEnd Class\r\n\tEnd VectorGeoJson\r\n'
  printf '\tBegin Projection\r\n\t\tGridId=132634\r\n\t\tEpsgCode=32634\r\n\t\tEpsgCode2=4326\r\n\t\tRegion=World\r\n'
  printf '\t\tCountry=World\r\n\t\tGridName=WGS 84 / UTM zone 34N\r\n\t\tType=TM\r\n\t\tLon0=21\r\n\t\tLat0=0\r\n'
  printf '\t\tLat1=0\r\n\t\tLat2=0\r\n\t\tGridScale=0.9996\r\n\t\tFalseEasting=500000\r\n\t\tFalseNorthing=0\r\n'
  printf '\t\tDatumName=WGS84\r\n\t\tSemiMajorAxis=6378137\r\n\t\tInvFlattening=298.257223563\r\n'
  printf '\t\tEllipsoidName=WGS 84\r\n\t\tUnitScale=1\r\n\t\tVertScale=1\r\n\tEnd Projection\r\n'
  printf 'End Project\r\n'
} > "$scratch/project/Wide.rvp"

# The layer's green points, many of them, in the screenshot.
cat > "$scratch/look.py" <<'PY'
import sys; sys.path.insert(0, sys.argv[1])
from xwd import *
import numpy
w, h, bpl, px = load(sys.argv[2])
rgb = numpy.frombuffer(px, dtype=numpy.uint8, count=h * bpl).reshape(h, bpl)[:, :4 * w].reshape(h, w, 4)[:, :, 2::-1]
green = int(numpy.count_nonzero(numpy.all(numpy.abs(rgb.astype(int) - (30, 200, 30)) <= 3, axis=2)))
print("green", green)
sys.exit(0 if green >= 200 else 1)
PY
drawn() {
  xwd -id "$window" -silent > "$scratch/now.xwd" 2> /dev/null \
    && $python "$scratch/look.py" "$(dirname "$xwd_py")" "$scratch/now.xwd" > "$scratch/look.txt"
}

app_start "$program" "$scratch/project/Wide.rvp"
app_window
until_done drawn || fail "the wide layer's points are not drawn: $(cat "$scratch/look.txt")"
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$app_pid/status" 2> /dev/null)
[ -n "$peak" ] && [ "$peak" -lt 1048576 ] || fail "the program's memory peaked at ${peak:-?} kB"
app_stop

cmp -s "$scratch/project/wide.geojson" "$scratch/wide.orig" || fail "the GeoJSON file was changed"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
[ $status -eq 0 ] || { cat "$scratch/look.txt"; tail -n 20 "$scratch/out.txt"; }
exit $status

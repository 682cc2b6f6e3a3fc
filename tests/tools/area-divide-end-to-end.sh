#!/usr/bin/env bash
# GIS -> Divide in the running program, in a real X server: a 200 m square
# parcel with a notch 40 m wide and 100 m deep cut from its north side (made
# here with ogr2ogr) as the GIS layer. The Divide tool, a tap on the parcel,
# a cutting line drawn below it by two taps and the panel's OK with the
# default "Given number" of 5: ogrinfo reads five new areas that shapely
# finds covering the parcel exactly, none overlapping, each a fifth of it;
# the strips beside the notch are two pieces each. A second OK stores
# nothing more. The window is 1000x700, where the map shows 1 m a pixel.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr

parcel="POLYGON ((546981.4 5264186.7,547181.4 5264186.7,547181.4 5264386.7,547101.4 5264386.7,547101.4 5264286.7,547061.4 5264286.7,547061.4 5264386.7,546981.4 5264386.7,546981.4 5264186.7))"
source "$source_dir/tests/support/plot_project.sh"
plot_project "$parcel"

xvfb_start
app_open "$program" "$scratch/project/EditProject.rvp"
layer="$scratch/project/Plots.shp"

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the GIS set" 595 35
click "the Divide tool" 665 665
# The parcel spans x 400..600 and y 250..450 on the screen.
click "the parcel" 440 420
click "the line's first end" 370 480
click "the line's second end" 630 480
areas() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "POLYGON ("; }
click "saved" 970 25
until_done eval '[ "$(areas)" = 6 ]' || fail "the layer does not hold the parcel and five parts"
# A second OK has nothing left to store.
xdotool mousemove --window "$window" 970 25 click 1
window_still
[ "$(areas)" = 6 ] || fail "a second OK stored the parts again: $(areas) areas"
ogrinfo -ro -q -dialect SQLite -sql "SELECT AsText(geometry) AS w FROM Plots WHERE Name IS NULL" "$layer" \
  > "$scratch/parts.txt" 2>&1
/usr/bin/python3 - "$scratch/parts.txt" "$parcel" <<'PY' || fail "the parts do not divide the parcel into fifths"
import re, sys
from shapely import wkt
from shapely.ops import unary_union
parts = [wkt.loads(t) for t in re.findall(r"w \(String\) = (.*)", open(sys.argv[1]).read())]
parcel = wkt.loads(sys.argv[2])
a = parcel.area
union = unary_union(parts)
overlap = sum(parts[i].intersection(parts[j]).area for i in range(len(parts)) for j in range(i + 1, len(parts)))
faults = []
if len(parts) != 5:
    faults.append("%d parts" % len(parts))
faults += ["part %d: %.6f" % (i, p.area) for i, p in enumerate(parts) if abs(p.area - a / 5) > 1e-6 * a]
if union.symmetric_difference(parcel).area > 1e-6 * a:
    faults.append("the parts differ from the parcel by %.6f" % union.symmetric_difference(parcel).area)
if overlap > 1e-6 * a:
    faults.append("overlap %.6f" % overlap)
if sum(1 for p in parts if p.geom_type == "MultiPolygon") != 2:
    faults.append("the strips beside the notch are not two pieces each")
if faults:
    print("; ".join(faults), file=sys.stderr)
sys.exit(1 if faults else 0)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

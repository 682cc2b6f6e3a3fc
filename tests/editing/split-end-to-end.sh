#!/usr/bin/env bash
# GIS -> Split in the running program, in a real X server: a project of one
# 200 m square (made here with ogr2ogr) as the GIS layer; the Split tool, a
# line drawn across the square by two taps and the view's OK: ogrinfo reads
# two areas, both with the square's name, that cover the square exactly and
# are cut where the line was. The window is 1000x700, where the base unit is
# 70 pixels and the map shows 1 m a pixel.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr

source "$source_dir/tests/support/plot_project.sh"
plot_project "POLYGON ((546981.4 5264186.7,547181.4 5264186.7,547181.4 5264386.7,546981.4 5264386.7,546981.4 5264186.7))"

xvfb_start
app_open "$program" "$scratch/project/EditProject.rvp"
layer="$scratch/project/Plots.shp"

window_still
act_and_wait "menu hidden" xdotool key --window "$window" Escape
click "the GIS set" 595 35
click "the Split tool" 455 665
# The square spans x 400..600 and y 250..450 on the screen.
click "the line's first vertex" 450 200
click "the line's second vertex" 450 500
act_and_wait "the split finished" xdotool mousemove --window "$window" 965 535 click 1
features() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "POLYGON ("; }
until_done eval '[ "$(features)" = 2 ]' || fail "the layer does not hold two areas"
ogrinfo -ro -q -dialect SQLite -sql "SELECT Name, ST_Area(geometry) AS a FROM Plots ORDER BY a" "$layer" \
  > "$scratch/areas.txt" 2>&1
$python - "$scratch/areas.txt" <<'PY' || fail "the pieces do not cover the square, or lost its values"
import re, sys
text = open(sys.argv[1]).read()
names = re.findall(r"Name \(String\) = (.*)", text)
areas = [float(a) for a in re.findall(r"a \(Real\) = ([-0-9.e]+)", text)]
# The line runs about 50 m inside the square's west edge.
ok = names == ["Plot", "Plot"] and len(areas) == 2 and abs(sum(areas) - 40000) <= 1e-6 * 40000 \
    and 9000 < areas[0] < 11000
if not ok:
    print(names, areas, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$RAVOLIN_DATA_ROOT/rvLog.txt" 2> /dev/null; }
app_stop
exit $status

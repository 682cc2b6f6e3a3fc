#!/usr/bin/env bash
# A vector layer's panel in the running program, in a real X server: the
# menu's "Layers", a shapefile's panel; on Style the classification by
# equal intervals of CRIME rebuilds the classes (their bounds as numpy's
# over the column ogrinfo reads); the classes saved as TCS and SLD (xmllint
# and MapServer's SLD reader take it) and the TCS loaded into another layer,
# one cut short refused with a card naming its last line, nothing changed;
# a relation and a label field set; the reread project file holds them all.
# Then a WFS layer added from the server list (MapServer's CGI behind the
# loopback front) and connected from its panel, each request held: its
# progress entry and stop mark on screen, the stop said; released, the
# added layer draws its first type and the ".wfs" list is read back.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, a row 70 pixels high, pop-up lists 70 pixels a row from 150.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo xmllint mapserv
shapes=/usr/lib/R/site-library/spData/shapes
[ -f "$shapes/columbus.shp" ] || { echo "FAIL: r-cran-spdata is missing"; exit 1; }

# The WFS server: one point table behind the front.
wfs="$scratch/wfs"
mkdir -p "$wfs"
cat > "$wfs/wells.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"num":1,"name":"Well"},"geometry":{"type":"Point","coordinates":[8.5,12.7]}},
{"type":"Feature","properties":{"num":2,"name":"Spring"},"geometry":{"type":"Point","coordinates":[8.6,12.8]}}]}
JSON
cat > "$wfs/t.map" <<'MAPFILE'
MAP
 NAME "wfs"
 EXTENT 5 10 12 15
 PROJECTION "init=epsg:4326" END
 OUTPUTFORMAT NAME "json" DRIVER "OGR/GEOJSON" MIMETYPE "application/json"
  FORMATOPTION "STORAGE=stream" FORMATOPTION "FORM=SIMPLE" END
 WEB METADATA "wfs_title" "E2E" "wfs_onlineresource" "http://127.0.0.1/cgi?" "wfs_srs" "EPSG:4326"
  "wfs_enable_request" "*" "wfs_getfeature_formatlist" "json" END END
 LAYER NAME "wells" TYPE POINT CONNECTIONTYPE OGR CONNECTION "wells.geojson" STATUS ON TEMPLATE "t"
  PROJECTION "init=epsg:4326" END
  METADATA "wfs_title" "Wells" "gml_include_items" "all" "gml_types" "auto" END END
END
MAPFILE
printf 'CONFIG\n ENV\n  MS_MAP_PATTERN "."\n END\nEND\n' > "$wfs/ms.conf"
$python "$source_dir/tests/support/mapserver_front.py" "$wfs" > /dev/null 2>&1 &
server_pid=$!
on_exit 'kill $server_pid 2> /dev/null'
until_done test -s "$wfs/port"
port=$(head -n1 "$wfs/port" 2> /dev/null)
[ -n "$port" ] || { echo "FAIL: no front"; exit 1; }

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
for name in columbus baltim; do
  for ext in shp shx dbf; do cp "$shapes/$name.$ext" "$project/"; done
done
printf 'Begin WFS Data\n\tName=Wells server\n\tURL=http://127.0.0.1:%s/cgi?\n\tEPSG=4326\n\tMinX=5\n\tMinY=10\n\tMaxX=12\n\tMaxY=15\nEnd\n' \
  "$port" > "$RAVOLIN_DATA_ROOT/Ravolin.wfs"
rvp="$project/SampleProject.rvp"
cat > "$rvp" <<'RVP'
Begin Project
	Name=Site
	Scale=2000000
	East=8.5
	North=12.7
	Begin VectorShp
		Name=Columbus
		Source=columbus.shp
		Visible=1
	End VectorShp
	Begin VectorShp
		Name=Baltim
		Source=baltim.shp
		Visible=1
	End VectorShp
End Project
RVP

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

# One layer's block of the project file, by its name.
block() { awk -v n="Name=$1" '/^\tBegin /{b=""} {b=b $0 "\n"} index($0, n){f=1} /^\tEnd /{if(f) printf "%s", b; f=0}' "$rvp"; }
tools=825
press_until_page 140 175 || fail "Layers entry"
step "140,105,Columbus panel"
shot general
# Style: equal intervals of CRIME (the tenth choice of the field list).
step "105,105,Style tab"
step "258,188,Style list,window"
step "480,290,Equal,window"
step "258,258,Classify list,window"
step "480,775,CRIME,window"
classified() { block Columbus | grep -q "Classify=10" && [ "$(block Columbus | grep -c "Begin Class")" = 6 ]; }
until_done classified || fail "the classification was not saved: $(block Columbus | grep -E 'Style=|Classify=|Value=')"
bounds=$(ogrinfo -q -al -sql 'SELECT CRIME FROM columbus' "$project/columbus.shp" | sed -n 's/.*CRIME (Real) = //p' \
  | $python -c "
import sys, numpy as np
v = np.array([float(l) for l in sys.stdin if l.strip()])
s = (v.max() - v.min()) / 4
print(' '.join('%.6f %.6f' % (v.min() + j * s, v.min() + (j + 1) * s) for j in range(5)))")
saved=$(block Columbus | sed -n 's/^\t*Value=\(.*\) - \(.*\)$/\1 \2/p' | $python -c "
import sys
print(' '.join('%.6f' % float(w) for w in sys.stdin.read().split()))")
[ -n "$bounds" ] && [ "$saved" = "$bounds" ] || fail "class bounds $saved, numpy $bounds"
step "175,105,Classes tab"
shot classes
# The rows drawn: six previews in the palette's colours at the left.
$python - "$xwd_py" "$scratch/classes.xwd" <<'PY' || fail "the class list shows no previews"
import sys
sys.path.insert(0, __import__("os").path.dirname(sys.argv[1]))
import xwd
img = xwd.load(sys.argv[2])
colours = {xwd.pixel(img, 20, 165 + 70 * k) for k in range(6)}
sys.exit(0 if len(colours) >= 5 else 1)
PY
# Save classes: the layer's name is proposed; TCS, then SLD.
step "140,$tools,Save classes"
step "140,175,TCS"
until_done test -s "$project/Columbus.tcs" || fail "no Columbus.tcs in $(ls "$project")"
step "140,$tools,Save classes again"
step "140,245,SLD"
until_done test -s "$project/Columbus.sld" || fail "no Columbus.sld"
xmllint --noout "$project/Columbus.sld" || fail "the SLD is not well-formed"
styled=$($python -c "
import mapscript, sys
m = mapscript.mapObj()
l = mapscript.layerObj(m)
l.name = 'Columbus'
l.type = mapscript.MS_LAYER_POLYGON
l.data = '$project/columbus.shp'
l.applySLD(open('$project/Columbus.sld').read(), 'Columbus')
print(l.numclasses)" 2>&1)
[ "$styled" = 6 ] || fail "MapServer read $styled classes from the SLD"

# A relation to Baltim: POLYID joined to STATION (the first field).
tabs_left
step "245,105,Relation tab"
step "140,175,New relation,window"
step "670,465,Join layer list,window"
step "670,325,Baltim,window"
step "670,395,Field list,window"
step "670,500,POLYID,window"
step "670,535,Join field list,window"
step "670,220,STATION,window"
shot relation
step "920,245,Relation saved,window"
# A label field (AREA) saves the project, relation and all.
step "35,105,Label tab"
step "140,175,Label list,window"
step "480,220,AREA,window"
labelled() { block Columbus | grep -q "Label1=2" && block Columbus | grep -q "Begin Relation"; }
until_done labelled || fail "label or relation not saved: $(block Columbus | grep -E 'Label1|Relation|Field')"
block Columbus | grep -q "JoinField=STATION" || fail "the relation's join field: $(block Columbus | grep Join)"
block Columbus | grep -q "Field=POLYID" || fail "the relation's field: $(block Columbus | grep Field)"

# The classes loaded into Baltim from the file.
step "60,35,Columbus panel closed"
step "140,175,Baltim panel"
tabs_right() {
  xdotool mousemove --window "$window" 40 105 mousedown 1 mousemove --window "$window" 120 105 \
    mousemove --window "$window" 200 105 mousemove --window "$window" 260 105 mouseup 1
  until_done window_still
}
tabs_right
step "175,105,Baltim classes"
step "233,$tools,Load classes"
shot selector
step "140,175,Columbus.tcs"
loaded() { [ "$(block Baltim | grep -c "Begin Class")" = 6 ]; }
until_done loaded || fail "Baltim's classes: $(block Baltim | grep -c 'Begin Class')"
[ "$(block Baltim | grep 'Value=')" = "$(block Columbus | grep 'Value=')" ] || fail "Baltim's classes differ"
# A class file cut inside its last class: the card names the file and the
# line where reading stopped, as python counts it, and Baltim keeps its
# classes (the project's next save shows it).
cut_last=$($python - "$project/Columbus.tcs" "$project/Damaged.tcs" <<'PY'
import re, sys
text = open(sys.argv[1], "rb").read()
begin = [m.start() for m in re.finditer(rb"Begin Class\r?\n", text)][-1]
first = text.index(b"\n", text.index(b"\n", begin) + 1)
cut = text[:first + 4]
open(sys.argv[2], "wb").write(cut)
print(cut.count(b"\n") + (0 if cut.endswith(b"\n") else 1))
PY
)
[ -n "$cut_last" ] || fail "no class to cut in Columbus.tcs"
step "233,$tools,Load classes again"
step "140,245,Damaged.tcs"
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 430 75 945 135 | tr -d ' \n'; }
# tesseract may read the card's "g" as a "q".
until_done eval 'text=$(card_text tcs-card); case "$text" in *Fileisdama?ed*Dama?ed*tcs*) true ;; *) false ;; esac' \
  || fail "no card names the damaged class file: $text"
case "$text" in
  *Dama?ed*tcs,endsatline${cut_last},insideablock*) ;;
  *) fail "the card does not say where the class file stopped (line $cut_last): $text" ;;
esac
step "60,35,Baltim panel closed"

# WFS: the list's server added from the Online panel, connected from its panel.
step "175,$tools,Online"
shot online
step "140,225,WFS section"
# The adding asks the server on the busy worker. Held, the window draws its
# progress entry and stop mark; the stop is said and the layer stays.
capabilities() { grep -c "GetCapabilities" "$wfs/requests.log" 2> /dev/null || true; }
echo "request=GetCapabilities" > "$wfs/hold"
step "140,285,Wells server"
until_done eval '[ "$(capabilities)" -gt 0 ]' || fail "the adding did not connect"
# tesseract may join the first words and read the "F" of WFS as an "E".
until_done upper_text 300,72,1000,99 "connecting\s*to\s*W\S*" ||
  fail "no progress entry while the adding was held: $(cat "$scratch/upper.txt")"
[ -n "$(stop_mark)" ] || fail "no stop mark beside the adding's progress"
until_done press_stop || fail "the stop mark took no press"
until_done upper_text 280,60,1340,330 "request\s+stopped" || fail "the stopped adding said nothing: $(cat "$scratch/upper.txt")"
# Added again, held and released: its first feature type is drawn, so the
# view asks the server for that type's features.
until_done window_still
step "175,$tools,Online again"
step "140,225,WFS section again"
asked=$(capabilities)
step "140,285,Wells server again"
until_done eval '[ "$(capabilities)" -gt "$asked" ]' || fail "the second adding asked nothing"
rm -f "$wfs/hold"
until_done grep -qi "GetFeature&.*TypeName=wells" "$wfs/requests.log" \
  || fail "the added layer did not draw its first type: $(cat "$wfs/requests.log")"
until_done window_still
shot wfs_added
# Its panel (the new last row): Connection, then Connect writes the list.
rm -f "$RAVOLIN_DATA_ROOT/Ravolin.wfs"
step "140,245,WFS panel"
step "105,105,Connection tab"
shot connection
# Connect asks the server on the busy worker. Held, the window draws its
# progress entry with the stop mark; the stop ends it with a message and
# writes nothing.
until_done window_still
echo "request=GetCapabilities" > "$wfs/hold"
asked=$(capabilities)
xdotool mousemove --window "$window" 140 385 click 1
until_done eval '[ "$(capabilities)" -gt "$asked" ]' || fail "Connect asked nothing"
# tesseract may join the first words and read the "F" of WFS as an "E".
until_done upper_text 300,72,1000,99 "connecting\s*to\s*W\S*" ||
  fail "no progress entry while the capabilities were held: $(cat "$scratch/upper.txt")"
[ -n "$(stop_mark)" ] || fail "no stop mark beside the connection's progress"
until_done press_stop || fail "the stop mark took no press"
until_done upper_text 280,60,1340,330 "request\s+stopped" || fail "the stop said nothing: $(cat "$scratch/upper.txt")"
[ -e "$RAVOLIN_DATA_ROOT/Ravolin.wfs" ] && fail "the stopped connection wrote the server list"
# Held again and released: the answer is applied as before, and the list
# it writes is what tells (a success shows nothing new).
asked=$(capabilities)
xdotool mousemove --window "$window" 140 385 click 1
until_done eval '[ "$(capabilities)" -gt "$asked" ]' || fail "the second Connect asked nothing"
rm -f "$wfs/hold"
until_done grep -q "Layer=wells" "$RAVOLIN_DATA_ROOT/Ravolin.wfs" \
  || fail "the server list: $(cat "$RAVOLIN_DATA_ROOT/Ravolin.wfs" 2> /dev/null)"
grep -q "URL=http://127.0.0.1:$port/cgi?" "$RAVOLIN_DATA_ROOT/Ravolin.wfs" || fail "the list lost the URL"
# Drawn: the view asks the server for its features.
until_done grep -q "GetFeature" "$wfs/requests.log" || fail "no features were asked for: $(cat "$wfs/requests.log")"
# The next save writes the layer into the project.
step "35,105,General tab"
step "258,188,Visibility"
until_done grep -q "Begin VectorWFS" "$rvp" || fail "the WFS layer is not in the project"
[ "$(block Baltim | grep 'Value=')" = "$(block Columbus | grep 'Value=')" ] ||
  fail "the damaged class file changed Baltim's classes: $(block Baltim | grep -c 'Begin Class')"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

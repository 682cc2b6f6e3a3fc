#!/usr/bin/env bash
# The project manager's Current and Import pages in the running program, in
# a real X server: the project Parcels (an ogr2ogr-made shapefile of three
# sites) is renamed on the Current page, saved as a copy, saved as a
# template and exported to KML (ogrinfo reads the three placemarks back);
# its coordinate system changes to UTM zone 31N (after a question naming the
# sites, whose ".prj" says otherwise) and the view saved by its OK, and
# again on closing, stays on the same place (cs2cs); a KML made by ogr2ogr from an spData shapefile is
# imported into a new project (ogrinfo counts the new layer's features as the
# KML's); its delete fails while the folder is immutable (said, nothing
# removed), then it is deleted and the next project opens, shown on the page
# with no failed request in the log.
# The window opens at 1340x860: the left panel is 280 pixels wide and a row
# 70 high; the page's button bar is the last row (y 825).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo cs2cs tesseract
shots=${RAVOLIN_E2E_SHOTS:-}
snap() { shot "$1"; [ -n "$shots" ] && convert "xwd:$scratch/$1.xwd" "$shots/$1.png" 2> /dev/null; true; }

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root/Parcels" "$root/Aaa"
cat > "$scratch/sites.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"north"},"geometry":{"type":"Point","coordinates":[1000,1500]}},
{"type":"Feature","properties":{"name":"south"},"geometry":{"type":"Point","coordinates":[1000,0]}},
{"type":"Feature","properties":{"name":"west"},"geometry":{"type":"Point","coordinates":[0,750]}}
]}
JSON
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:3857 "$root/Parcels/sites.shp" "$scratch/sites.json" || { echo "FAIL: ogr2ogr"; exit 1; }
cat > "$root/Parcels/Parcels.rvp" <<'RVP'
Begin Project
	Name=Parcels
	Scale=50000
	East=1000
	North=750
	Begin VectorShp
		Name=Sites
		Source=sites.shp
		Visible=1
		Export=1
	End VectorShp
End Project
RVP
printf 'Begin Project\n\tName=Aaa\n\tScale=5000\n\tEast=1\n\tNorth=2\nEnd Project\n' > "$root/Aaa/Aaa.rvp"
# The file to import: five tracts of the New York data set, in WGS84.
spdata=/usr/lib/R/site-library/spData/shapes
ogr2ogr -f LIBKML "$root/0tracts.kml" "$spdata/NY8_utm18.shp" -sql "SELECT * FROM NY8_utm18 WHERE FID < 5" \
  || { echo "FAIL: ogr2ogr LIBKML"; exit 1; }
printf 'Begin Settings\n\tLastProject=%s\nEnd\n' "$root/Parcels/Parcels.rvp" > "$root/Ravolin.settings"

xvfb_start
app_start "$program"
app_window
app_wait_settings
until_done window_still

press_until_page 105 105 || fail "Projects did not open"
until_done window_still
step "245,105,Current tab"
snap current
# The name: the editor opens with the text chosen, so typing replaces it.
step "140,175,Name"
xdotool type --window "$window" --delay 80 "Fields"
xdotool key --window "$window" Return
until_done window_still
snap renamed

# Save as: the popup proposes Fields2; its Save is the third row.
step "105,825,Save as"
snap saveas
step "670,500,Save,window"
copy="$root/Parcels/Fields2.rvp"
until_done test -s "$copy" || fail "no copy"
grep -q "Name=Fields2" "$copy" || fail "the copy is not named Fields2: $(head -5 "$copy")"
tr -d '\r' < "$root/Parcels/Parcels.rvp" | grep -q "Name=Fields$" || fail "the original was not saved with its new name"
grep -q "Source=sites.shp" "$copy" || fail "the copy lost its layer"
until_done grep -q "LastProject=$copy" "$root/Ravolin.settings" || fail "the copy is not the open project"

# Template: the popup proposes Fields2_templ.
step "35,825,Template"
snap template
step "670,500,Save template,window"
until_done test -s "$root/Templates/Fields2_templ.rvp" || fail "no template"

# The bar is dragged to its end, where Export is.
xdotool mousemove --window "$window" 245 825 mousedown 1 mousemove --window "$window" 200 825 mousemove --window "$window" 100 825 mousemove --window "$window" 20 825 mouseup 1
until_done window_still
snap dragged
step "245,825,Export"
snap export
step "250,35,Export saved"
kml="$root/Parcels/Fields2.kml"
until_done test -s "$kml" || fail "no KML"
info=$(ogrinfo -al "$kml" 2>&1)
[ "$(echo "$info" | grep -c "Feature Count: 3")" -ge 1 ] || [ "$(echo "$info" | grep -c "^OGRFeature")" -eq 3 ] || fail "the KML does not hold three placemarks: $info"
snap exported
# Its coordinates are the sites' own, taken to WGS84 by cs2cs, within 1e-9 degrees.
$python - "$kml" "$scratch/sites.json" <<'PY' || fail "the KML's coordinates differ from cs2cs"
import json, subprocess, sys
from osgeo import ogr
want = {}
for f in json.load(open(sys.argv[2]))["features"]:
    x, y = f["geometry"]["coordinates"]
    out = subprocess.run(["cs2cs", "-f", "%.12f", "EPSG:3857", "EPSG:4326"], input="%r %r\n" % (x, y),
                         capture_output=True, text=True).stdout.split()
    # cs2cs writes latitude first.
    want[f["properties"]["name"]] = (float(out[1]), float(out[0]))
data = ogr.Open(sys.argv[1])
got = {}
for layer in data:
    for feature in layer:
        g = feature.GetGeometryRef()
        names = [feature.GetField(i) for i in range(feature.GetFieldCount())]
        key = next((n for n in names if n in want), None)
        if key:
            got[key] = (g.GetX(), g.GetY())
ok = set(got) == set(want) and all(abs(got[k][0] - want[k][0]) < 1e-9 and abs(got[k][1] - want[k][1]) < 1e-9 for k in want)
if not ok:
    print("KML", got, "cs2cs", want)
sys.exit(0 if ok else 1)
PY

# The coordinate system: the row opens the editor.
step "140,630,Projection"
snap projection
step "35,105,Select tab"
snap select
step "140,175,Search"
xdotool type --window "$window" --delay 80 "UTM zone 31N"
xdotool key --window "$window" Return
until_done window_still
snap found
step "140,385,WGS 84 / UTM zone 31N"
snap changed
# The sites' ".prj" says Web Mercator: the change asks first, naming them;
# OK is the left half of the question's last row.
# The question is drawn once the editor has closed: waited for.
until_done eval 'shot question && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/question.xwd" 0 280 280 580 \
  | grep -q "Sites"' || fail "the question does not name the sites"
# The view's centre, 1000 750 in the old system, is the same place in the
# new one: cs2cs gives where, within a metre.
read -r want_e want_n _ <<< "$(echo 1000 750 | cs2cs -f %.3f EPSG:3857 EPSG:32631)"
in_utm() { tr -d "\r" < "$copy" | grep -q "EpsgCode=32631"; }
centre_kept() {
  local got_e got_n
  got_e=$(tr -d '\r' < "$copy" | sed -n 's/^\tEast=//p' | head -n1)
  got_n=$(tr -d '\r' < "$copy" | sed -n 's/^\tNorth=//p' | head -n1)
  $python -c "import sys; sys.exit(0 if abs($got_e - $want_e) < 1 and abs($got_n - $want_n) < 1 else 1)" \
    || fail "$1: the view moved: $got_e $got_n, cs2cs $want_e $want_n"
}
in_utm && fail "the copy is in UTM zone 31N before the question's OK"
step "70,500,OK,window"
# The OK saves the project: what it wrote already holds the centre in the
# new system.
until_done in_utm || fail "the OK saved no copy in UTM zone 31N: $(grep -a -A4 'Begin Projection' "$copy")"
centre_kept "saved by the OK"
# Closing the manager saves the project again: each save renames a new file
# over the copy, so its inode changes.
saved=$(stat -c %i "$copy")
step "60,25,Projects closed"
until_done eval '[ "$(stat -c %i "$copy")" != "$saved" ]' || fail "closing the manager saved nothing"
in_utm || fail "the copy is not in UTM zone 31N: $(grep -a -A4 'Begin Projection' "$copy")"
snap closed
centre_kept "saved on closing"

# Import: the KML goes into a new project named after it.
press_until_page 105 105 || fail "Projects did not open again"
until_done window_still
step "175,105,Import tab"
step "140,175,File based project"
snap selector
# The KML's row, found by its text among the listed folders and files.
kml_row() {
  shot listing || return 1
  local y
  for y in $(seq 140 70 770); do
    $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/listing.xwd" 0 $y 280 $((y + 40)) \
      | grep -qi "tracts.kml" && { echo $((y + 35)); return 0; }
  done
  return 1
}
row=
until_done eval 'row=$(kml_row)' || fail "the selector does not list the KML"
step "140,${row:-595},0tracts.kml"
snap importpanel
step "140,825,Import"
new="$root/0tracts/0tracts.rvp"
until_done test -s "$new" || fail "no project made by the import"
until_done grep -q "LastProject=$new" "$root/Ravolin.settings" || fail "the new project is not the open one"
until_done window_still
snap imported
tr -d '\r' < "$new" | grep -q "Source=NY8_utm18 areas.map" || fail "the layer's file is not the project's: $(grep -a Source= "$new")"
# The new layer holds what the KML held: exported again from the Current
# page, ogrinfo finds the same tracts.
step "60,25,Layers closed"
press_until_page 105 105 || fail "Projects did not open after the import"
until_done window_still
step "245,105,Current tab of the import"
xdotool mousemove --window "$window" 245 825 mousedown 1 mousemove --window "$window" 200 825 mousemove --window "$window" 100 825 mousemove --window "$window" 20 825 mouseup 1
until_done window_still
step "245,825,Export the import"
step "250,35,Export of the import saved"
back="$root/0tracts/0tracts2.kml"
until_done test -s "$back" || fail "no KML of the import: $(ls "$root/0tracts")"
names() { ogrinfo -al "$1" 2> /dev/null | sed -n 's/^ *AREANAME (String) = //p' | sort; }
want=$(names "$root/0tracts.kml")
got=$(names "$back")
[ "$(echo "$want" | grep -c .)" -eq 5 ] || fail "the fixture does not hold five tracts: $want"
[ "$want" = "$got" ] || fail "the import holds other tracts: $got, the KML: $want"

# Delete the imported project: the confirmation's Delete is the left half
# of its last row; the first project of the list, Aaa, opens after.
# The bar was dragged: Delete stands at its second place from the left.
xdotool mousemove --window "$window" 35 825 mousedown 1 mousemove --window "$window" 100 825 mousemove --window "$window" 200 825 mousemove --window "$window" 270 825 mouseup 1
until_done window_still
# First with the folder made immutable: the delete says it failed and
# leaves every file where it was.
# A message opens as a card over the map's top, in the window's middle.
card_text() { shot card && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/card.xwd" 370 70 970 240; }
chattr +i "$root/0tracts" || fail "chattr"
on_exit "chattr -i '$root/0tracts' 2> /dev/null"
files_before=$(cd "$root/0tracts" && ls -la | sort)
step "175,825,Delete"
step "530,465,Delete refused,window"
until_done eval 'card_text | grep -qi "cannot be deleted"' || fail "the failed delete said nothing: $(card_text)"
[ "$(cd "$root/0tracts" && ls -la | sort)" = "$files_before" ] || fail "the failed delete changed the folder"
chattr -i "$root/0tracts"
step "175,825,Delete"
snap confirm
step "530,465,Delete confirmed,window"
until_done test ! -e "$root/0tracts" || fail "the project folder is still there"
until_done grep -q "LastProject=$root/Aaa/Aaa.rvp" "$root/Ravolin.settings" || fail "Aaa did not open: $(grep LastProject "$root/Ravolin.settings")"
test -s "$root/0tracts.kml" || fail "the imported file went with the project"
test -s "$copy" || fail "another project went with the delete"
snap deleted
# The page shows the project opened after, and no request failed on the way.
until_done eval 'shot page && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/page.xwd" 0 140 280 210 | grep -q Aaa' \
  || fail "the Current page does not show Aaa"
card_text | grep -Eqi "requestCode|SingleRequest" && fail "a request failed during the delete: $(card_text)"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# Files dropped on the running program's window in a real X server, by the
# X drag-and-drop protocol (tests/app/xdnd_drop.c): the window takes part in
# the exchange, and a layer file made by ogr2ogr dropped while neither the
# layer manager nor the project list is open brings the warning pop-up
# "Layer is not loaded!" at the top of the window. A drag that only passes
# over the window shows nothing. Read from xwd screenshots.
set -u
program=$1
drop=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v ogr2ogr > /dev/null || { echo "FAIL: ogr2ogr (gdal-bin) is missing"; exit 1; }
xvfb_start

# A window of a known size at the top left of the screen.
mkdir -p "$scratch/root"
window_place 1000 700
app_start "$program"

# The dropped layer, while the program starts: a few points by ogr2ogr, in
# a folder whose name needs escaping in a URI.
mkdir -p "$scratch/layers dir"
cat > "$scratch/trees.json" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"species":"oak","height":12.5},"geometry":{"type":"Point","coordinates":[10,20]}},
{"type":"Feature","properties":{"species":"birch","height":7.25},"geometry":{"type":"Point","coordinates":[11,21]}}
]}
JSON
layer="$scratch/layers dir/trees.shp"
ogr2ogr -f "ESRI Shapefile" "$layer" "$scratch/trees.json" || { echo "FAIL: ogr2ogr"; exit 1; }

card() { $python "$(dirname "$xwd_py")/warning_card.py" "$scratch/$1.xwd"; }

app_window
app_wait_settings
# The start-up load's progress card goes first.
for _ in $(seq 30); do
  shot start
  case "$(card start)" in none*) break;; esac
  sleep 0.1
done
case "$(card start)" in none*) ;; *) fail "a card stays before the drop: $(card start)";; esac

# A drag over the map that leaves again: accepted, nothing shown.
"$drop" "$window" 500 400 --leave "$layer" > "$scratch/leave.txt" 2>&1 || fail "the drag was not accepted: $(cat "$scratch/leave.txt")"
sleep 0.3
shot left
case "$(card left)" in none*) ;; *) fail "a drag that left brought a card: $(card left)";; esac

# The drop brings the warning card.
"$drop" "$window" 500 400 "$layer" > "$scratch/drop.txt" 2>&1 || fail "the drop was not taken: $(cat "$scratch/drop.txt")"
seen=
for _ in $(seq 10); do
  sleep 0.2
  shot dropped
  seen=$(card dropped)
  case "$seen" in card*) break;; esac
done
case "$seen" in card*) ;; *) fail "the drop did not bring its warning card (widest run $seen)";; esac
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { cat "$scratch/leave.txt" "$scratch/drop.txt"; tail -n 20 "$scratch/out.txt"; }
app_stop
exit $status

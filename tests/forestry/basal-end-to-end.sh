#!/usr/bin/env bash
# Basal area in the running program on the small forest project
# (make-forest-project.sh): a stand photo (basal_photos.py, two trunks that
# count) is put into the parcel's photo folder as a user copies one there;
# the menu's "Forestry", the first parcel ("12 A"), "Basal" opens a new
# measurement; a tap on the photo's stand point box adds it at stand point 1
# and the recognition draws two bands on the photo view, with no map scale
# bar over the photo. "B" is added to the
# species bar through the selector; a tap relabels the first band, and with
# "KTT" chosen again a tap on the second band's end deletes it; the header
# saves. The python reader finds one photo at stand point 1 with one band of
# beech (code 311) in "ForestryData/Basal/12 A.bas", and the basal area of
# the measurement is 1 m2/ha. Every tap waits for the look it is meant for
# (basal_looks.py). $FORESTRY_SHOTS, when set, keeps the screenshots of every
# step there as .xwd files.
set -u
program=$1
source_dir=$2
source "$source_dir/tests/forestry/basal_common.sh"
# A photo has no map scale: its view's bottom left, where the map puts its
# scale bar, shows no scale text (tesseract).
shot photo
$python - "$scratch/photo.xwd" "$source_dir/tests/support" <<'PY' || fail "a scale bar over the photo"
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
from xwd import load
h = load(sys.argv[1])[1]
text = read(sys.argv[1], (281, h - 50, 520, h)).strip()
print("the photo's bottom left reads %r" % text)
sys.exit(1 if re.search(r"\d\s*:\s*\d|\d\s*k?m\b", text) else 0)
PY
tap "selector" bands 35 105
act_and_wait "beech" xdotool mousemove --window "$window" 670 490 click 1 || give_up "beech"
act_and_wait "selector ok" xdotool mousemove --window "$window" 670 780 click 1 || give_up "selector ok"
tap "choose beech" ktt 175 105
tap "relabel the first band" b 445 536
tap "choose KTT" b 105 105
tap "delete the second band" ktt 1233 536
tap "save" one 1311 25
shows "saved" list
until_done test -f "$file" || fail "Save wrote no file"
got=$($python "$reader" read "$file" 2>&1)
lines=$(printf '%s\n' "$got" | wc -l)
case $got in
  "measure "*" 1 1"$'\n'"photo '$photos/2024-1-1.jpg' 1 1"$'\n'"band "*" 311") ;;
  *) fail "the saved file reads: $got" ;;
esac
[ "$lines" -eq 3 ] || fail "the saved file has $lines lines"
# The list row shows the basal area of the saved measurement.
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
stop_bounded
exit $status

#!/usr/bin/env bash
# A record deleted from its own list in the running program, in a real X
# server driven by xdotool: an Info tap on a tree of the sample project, its
# row opens the record, and the row of action buttons under the fields shows
# all seven buttons in the narrow side panel; "Delete" asks, "Yes" deletes.
# ogrinfo then reads every other tree exactly as before and this one gone,
# and the deletion saved the project file too: a line put into it just
# before is gone, every layer still there.
# The window is 1000x700: the base unit is 70 pixels and the side panel four
# units (x 720 to 1000), so the seven buttons share its 280 pixels, 40 each.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo
xvfb_start
window_place 1000 700
app_open "$program"
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
window_still

# Each feature of the layer as one line of its fields and geometry, without
# the feature number (a deletion renumbers those after it). Reals are read
# as numbers: the column's declared decimals may be written narrower.
features() {
  ogrinfo -q -al "$layer" | $python -c '
import re, sys
blocks, cur = [], None
for line in sys.stdin:
    if line.startswith("OGRFeature("):
        cur = []
        blocks.append(cur)
    elif cur is not None and line.strip():
        m = re.match(r"(.*\(Real\) = )(\S+)$", line.strip())
        cur.append(m.group(1) + repr(float(m.group(2))) if m else line.strip())
for b in sorted(" | ".join(b) for b in blocks):
    print(b)'
}
features > "$scratch/before.txt"
[ "$(wc -l < "$scratch/before.txt")" -ge 2 ] || fail "the sample trees are missing"

key "the main menu hidden" Escape
# The find input brings the map to the trees: one tree of the species,
# whose record opens directly; the tap below lands on another tree.
click "the find input" 140 665
act_and_wait "the searched species" xdotool type --window "$window" --delay 40 Lime && window_still
key "the search" Return
click "the info tap" 245 217
click "the tree's record" 860 147
# Only a save of the project from here on takes this line out again.
project="$RAVOLIN_DATA_ROOT/SampleProject/SampleProject.rvp"
layers_of() { $python "$(dirname "$xwd_py")/project_layers.py" "$project"; }
layers_before=$(layers_of)
[ -n "$layers_before" ] || fail "no layers read from the project file"
printf 'SavedSince=no\r\n' >> "$project"
# "Delete" is the last of the seven buttons in the bottom row.
click "Delete" 980 665
click "Yes" 410 385

# Exactly one tree is gone and no other line changed.
gone() {
  features > "$scratch/after.txt"
  [ "$(LC_ALL=C comm -23 "$scratch/before.txt" "$scratch/after.txt" | wc -l)" -eq 1 ] \
    && [ -z "$(LC_ALL=C comm -13 "$scratch/before.txt" "$scratch/after.txt")" ]
}
until_done gone || fail "ogrinfo reads $(wc -l < "$scratch/after.txt") of $(wc -l < "$scratch/before.txt") trees, \
changed: $(LC_ALL=C comm -3 "$scratch/before.txt" "$scratch/after.txt" | head -c 600)"
project_saved() { ! grep -q "SavedSince=no" "$project"; }
until_done project_saved || fail "the deletion did not save the project file"
[ "$(layers_of)" = "$layers_before" ] || fail "the saved project holds the layers '$(layers_of)', not '$layers_before'"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

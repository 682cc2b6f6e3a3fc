#!/usr/bin/env bash
# The table grid scrolled to its end in the running program, in a real X
# server. The sample project's Trees is replaced before the start by 60
# points (made by ogr2ogr): Species T01 to T60, Height 1 to 60. The grid of
# Trees is scrolled down by the wheel well past its end: it shows its last
# rows, not empty ones; a filter then leaves three records, which the grid
# shows from its first row. tesseract reads the Species column and the
# panel's header, whose record count and filter mark must be ogrinfo's count
# of the layer with and without the filter. The window is 1000x700, where
# the base unit is 70 pixels and a grid row 35.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo tesseract
xvfb_start
project="$RAVOLIN_DATA_ROOT/SampleProject"
trees_points "$project" 60 '547000 + 3 * i' '5264300 + 2 * i' '"T%02d" % i' 'i'
# ogrinfo's feature count of the layer, with an optional attribute filter.
ogr_count() { ogrinfo -ro -so ${1:+-where "$1"} "$project/Trees.shp" Trees | sed -n 's/^Feature Count: //p'; }
all=$(ogr_count)
few=$(ogr_count "Height < 4")
window_place 1000 700
app_open "$program"
window_still

keys() { act_and_wait "$1" xdotool type --window "$window" --delay 40 "$2" && window_still; }
menu() { click "the table's menu" 970 25; }
# The grid scrolled to its end by the wheel.
to_end() {
  xdotool mousemove --window "$window" 860 400
  for _ in $(seq 30); do xdotool click 5; done
  window_still
}
# The panel header's second line (light text on its dark bar).
header() { screen_words --invert 720 48 1000 72; }
# The Species column of the grid's rows, as tesseract reads it.
species() {
  shot "$1"
  $python -c 'import sys; sys.path.insert(0, sys.argv[1]); from screen_text import read
print(" ".join(read(sys.argv[2], (722, 175, 773, 620)).split()))' "$(dirname "$xwd_py")" "$scratch/$1.xwd" \
    | tr O 0
}

trees_table
counted=$(header)
[ "$counted" = "${all}record(s)" ] || fail "the header reads \"$counted\", ogrinfo counts $all records"
to_end
rows=$(species scrolled)
case "$rows" in *T60) ;; *) fail "the grid is not at its end: $rows" ;; esac

menu
click "the filter pop-up" 830 47
click "the filter expression" 430 350
keys "the typed filter" "[Height] < 4"
key "the filter applied" Return
rows=$(species filtered)
# tesseract may read the third row's 0 twice; three rows from T01 it is.
set -- $rows
[ $# = 3 ] && [ "$1 $2" = "T01 T02" ] || fail "the filtered grid shows: $rows"
counted=$(header)
[ "$counted" = "${few}record(s)(Filtered)" ] || fail "the filtered header reads \"$counted\", ogrinfo counts $few"

kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

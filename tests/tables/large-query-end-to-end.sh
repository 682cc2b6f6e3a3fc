#!/usr/bin/env bash
# A filter and a selection typed into the table panel of a layer large
# enough that both judge its rows on two threads, in the running program in
# a real X server. The sample project's Trees is replaced before the start
# by 100,000 points (made by ogr2ogr; of a few thousand the first thread
# judges all before its helper starts): Species T000001 to T100000, Height
# the number modulo 997. The filter leaves the trees below 9 but one; the panel
# header's count (tesseract) must be ogrinfo's count with the same filter.
# With the filter removed, a selection of the tallest trees tells its count,
# which must be ogrinfo's. The window is 1000x700, where the base unit is 70
# pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr ogrinfo tesseract
xvfb_start
project="$RAVOLIN_DATA_ROOT/SampleProject"
trees_points "$project" 100000 '547000 + i % 300' '5264300 + i // 300' '"T%06d" % i' 'i % 997'
ogr_count() { ogrinfo -ro -so -where "$1" "$project/Trees.shp" Trees | sed -n 's/^Feature Count: //p'; }
filtered=$(ogr_count "Height < 9 AND Species <> 'T000997'")
selected=$(ogr_count "Height > 990")
window_place 1000 700
app_open "$program"
window_still

keys() { act_and_wait "$1" xdotool type --window "$window" --delay 40 "$2" && window_still; }
menu() { click "the table's menu" 970 25; }
header() { screen_words --invert 720 48 1000 72; }

trees_table
menu
click "the filter pop-up" 830 47
click "the filter expression" 430 350
keys "the typed filter" "[Height] < 9 and [Species] <> \"T000997\""
key "the filter applied" Return
counted=$(header)
[ "$counted" = "${filtered}record(s)(Filtered)" ] || fail "the filtered header reads \"$counted\", ogrinfo counts $filtered"
menu
click "Remove filter" 830 117
menu
click "the selection pop-up" 830 117
click "the selection expression" 430 350
keys "the typed selection" "[Height] > 990"
key "the selection applied" Return
wait_for_screen "*${selected}recordsareselected*" 260 72 720 105 \
  || fail "the selection does not tell ogrinfo's $selected records: $screen_read"

kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

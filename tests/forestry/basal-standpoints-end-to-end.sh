#!/usr/bin/env bash
# The basal area of a measurement of two stand points in the running
# program, on the small forest project (make-forest-project.sh): a stand
# photo with two trunks that count (basal_photos.py) and a grey photo with
# none are put into the parcel's photo folder. The first photo's stand point
# box adds it at stand point 1 and its two stems are found; a second tap on
# its row shows the photo whole again (the bands where they were). The grey
# photo's box adds it, a second tap opens the stand point's pop-up, Increase
# and OK put it at stand point 2: the header, read by tesseract, shows the
# angle count's 2 stems over 2 stand points, 1.00 m2/ha (1 m2/ha a stem at
# this camera's critical angle), and the python reader finds the saved
# photos at stand points 1 and 2.
set -u
program=$1
source_dir=$2
# The grey photo, with no stem to find.
extra_photos() {
  $python "$source_dir/tests/forestry/basal_photos.py" grey "$scratch/grey.png" > /dev/null \
    && convert "$scratch/grey.png" -quality 95 "$photos/2024-1-2.jpg"
}
source "$source_dir/tests/forestry/basal_common.sh"
# The photo tapped again is shown whole again: its bands where they were.
tap "the photo again" bands 100 175
shows "the whole photo again" bands
# The grey photo at stand point 2 through its pop-up.
act_and_wait "the grey photo" xdotool mousemove --window "$window" 244 245 click 1 || give_up "the grey photo"
window_still
act_and_wait "its stand point" xdotool mousemove --window "$window" 244 245 click 1 || give_up "its stand point"
window_still
act_and_wait "increase" xdotool mousemove --window "$window" 760 455 click 1 || give_up "increase"
act_and_wait "stand point 2" xdotool mousemove --window "$window" 816 314 click 1 || give_up "stand point 2"
window_still
header() {
  xwd -id "$window" -silent > "$scratch/header.xwd" 2> /dev/null || return 1
  $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/header.xwd" 110 0 700 48 | tr -d ' \n'
}
until_done eval '[[ "$(header)" == *"1.00"* ]]' || fail "the header reads '$(header)', not 1.00 m2/ha"
act_and_wait "save" xdotool mousemove --window "$window" 1311 25 click 1 || give_up "save"
shows "saved" list
until_done test -f "$file" || fail "Save wrote no file"
got=$($python "$reader" read "$file" 2>&1)
grep -q "^photo '$photos/2024-1-1.jpg' 1 2$" <<< "$got" && grep -q "^photo '$photos/2024-1-2.jpg' 2 0$" <<< "$got" \
  || fail "the saved file reads: $got"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
stop_bounded
exit $status

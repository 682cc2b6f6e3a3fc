#!/usr/bin/env bash
# Clearing the tile cache in the running program: Settings, System, "Clear
# data", OK. The cache holds many tile folders, a file beside them, a hidden
# folder, a link to a folder outside and one tile root cannot delete
# (chattr +i). find must then list only what stays and the window say that
# the deletion failed; with the tile freed, a second clear leaves the file,
# the hidden folder and the outside folder, and says the files went.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs tesseract chattr

cache="$RAVOLIN_DATA_ROOT/Background"
mkdir -p "$cache/.hidden" "$RAVOLIN_DATA_ROOT/outside"
for f in $(seq 0 29); do
  for t in $(seq 0 39); do
    mkdir -p "$cache/server$f/12/$t"
    echo tile > "$cache/server$f/12/$t/1.png"
  done
done
echo stays > "$cache/index.txt"
echo hidden > "$cache/.hidden/a.png"
echo keep > "$RAVOLIN_DATA_ROOT/outside/keep.png"
ln -s "$RAVOLIN_DATA_ROOT/outside" "$cache/linked"
stuck="$cache/server7/12/3/1.png"
chattr +i "$stuck" || { echo "FAIL: chattr +i"; exit 1; }
unstick() { chattr -i "$stuck" 2> /dev/null || true; }
on_exit unstick

xvfb_start
app_start "$program"
app_window
app_wait_settings

listing() { (cd "$cache" && find . -mindepth 1 2> /dev/null | sort | tr '\n' ' '); }
clear_data() {
  press_until_page 140 455 || { fail "the settings did not open"; return 1; }
  window_still
  local place
  place=$(label_place System 0 70 280 860) || { fail "no System entry"; return 1; }
  act_and_wait "the System page" xdotool mousemove --window "$window" ${place% *} ${place#* } click 1 && window_still
  place=$(label_place "Clear data" 0 70 280 860) || { fail "no Clear data button"; return 1; }
  act_and_wait "the question" xdotool mousemove --window "$window" ${place% *} ${place#* } click 1 && window_still
  place=$(label_place OK 280 70 1340 790) || { fail "no OK in the question"; return 1; }
  act_and_wait "the deletion" xdotool mousemove --window "$window" ${place% *} ${place#* } click 1
}

clear_data
want="./.hidden ./.hidden/a.png ./index.txt ./server7 ./server7/12 ./server7/12/3 ./server7/12/3/1.png "
until_done eval '[ "$(listing)" = "$want" ]' || fail "after the first clear the cache holds: $(listing)"
wait_for_screen "*[Ff]ailedtodeletecachedfiles*" 280 0 1340 300 \
  || fail "the failure was not said: '$screen_read'"

unstick
# Back to the menu's first page for the second run.
act_and_wait "the settings closed" xdotool mousemove --window "$window" 60 25 click 1 && window_still
act_and_wait "the menu closed" xdotool mousemove --window "$window" 60 25 click 1 && window_still
clear_data
want="./.hidden ./.hidden/a.png ./index.txt "
until_done eval '[ "$(listing)" = "$want" ]' || fail "after the second clear the cache holds: $(listing)"
wait_for_screen "*[Cc]achedfilesdeleted*" 280 0 1340 300 || fail "the deletion was not said: '$screen_read'"
[ "$(cat "$RAVOLIN_DATA_ROOT/outside/keep.png" 2> /dev/null)" = keep ] || fail "the linked folder lost its file"

kill -0 "$app_pid" 2> /dev/null || { fail "the program ended"; tail -n 20 "$scratch/out.txt"; }
app_stop
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
exit $status

#!/usr/bin/env bash
# The settings in the running program, in a real X server: the menu's
# "Settings" entry opens the settings menu; "Map" opens its sub-panel, whose
# close writes the settings file; "GNSS" opens the three-page panel, "NTRIP"
# shows its page, the board-type chooser takes "TRIMBLE", and closing the
# panel writes it to the settings file. Every step must change the left panel.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

xvfb_start
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"

app_start "$program"
app_window
app_wait_settings
sleep 0.3

# The steps: click, wait until the left panel changed and settled; a close
# by the header must write the settings file again.
steps="140,455,Settings entry;140,175,Map sub-panel;60,25,Map sub-panel closed,closes;140,385,GNSS panel"
steps="$steps;232,105,NTRIP page;258,607,board type chooser;670,220,TRIMBLE chosen;60,25,GNSS panel closed,closes"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$settings" "$steps" || fail "the settings steps"
grep -q "boardType=TRIMBLE" "$settings" 2> /dev/null || fail "the board type was not stored"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

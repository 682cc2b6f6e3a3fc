#!/usr/bin/env bash
# The settings in the running program, in a real X server: the menu's
# "Settings" entry opens the settings menu; "Map" opens its sub-panel, whose
# close writes the settings file; "GNSS" opens the three-page panel, "NTRIP"
# shows its page, the board-type chooser takes "TRIMBLE", and closing the
# panel writes it to the settings file. Every step must change the left panel.
# Then settings changed on the panel and left through "Sats" outlive a kill.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

xvfb_start
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"

app_start "$program"
app_window
app_wait_settings
menu_ready

# The steps: click, wait until the left panel changed and settled; a close
# by the header must write the settings file again.
steps="140,455,Settings entry,page=Settings;140,175,Map sub-panel,page=Map"
steps="$steps;60,25,Map sub-panel closed,closes,page=Settings;140,385,GNSS panel,page=GNSS"
steps="$steps;232,105,NTRIP page;258,607,board type chooser;670,220,TRIMBLE chosen;60,25,GNSS panel closed,closes"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$settings" "$steps" || fail "the settings steps"
grep -q "boardType=TRIMBLE" "$settings" 2> /dev/null || fail "the board type was not stored"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"

# Settings that act at once are on the disk as soon as they change: the
# caster, its port and login typed, the location source, the antenna height
# and the COM port picked, the panel left through "Sats", then the program
# killed; the settings file holds every one of them.
typed() {
  click "the $1 editor" 140 "$2"
  xdotool key --window "$window" ctrl+a
  act_and_wait "the typed $1" xdotool type --window "$window" --delay 60 "$3" && window_still
  act_and_wait "the $1 taken" xdotool key --window "$window" Return && window_still
}
# The panel opens again on its NTRIP page.
click "the GNSS panel again" 140 385
typed caster 175 caster.invalid
typed "caster port" 245 2102
typed "user name" 315 surveyor
click "the General page" 47 105
click "the location source list" 140 175
click "COM port as the source" 660 220
# The Precision group folded up brings the antenna height into view.
click "the Precision group folded" 140 315
typed "antenna height" 525 1.234
click "the COM port page" 138 105
click "the port list" 140 245
click "COM7" 660 570
click "the satellite panel" 140 825
kill -KILL "$app_pid"
wait "$app_pid" 2> /dev/null
app_pid=
value() { tr -d '\r' < "$settings" | sed -n "s/^\t$1=//p"; }
for want in "domain=http://caster.invalid" port=2102 userName=surveyor LocationSource=1 ComportNumber=7; do
  [ "$(value "${want%%=*}")" = "${want#*=}" ] || fail "after the kill ${want%%=*} is '$(value "${want%%=*}")', not ${want#*=}"
done
$python -c "import sys; sys.exit(abs(float(sys.argv[1]) - 1.234) > 1e-9)" "$(value GnssAntHeight)" 2> /dev/null \
  || fail "after the kill the antenna height is '$(value GnssAntHeight)', not 1.234"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
exit $status

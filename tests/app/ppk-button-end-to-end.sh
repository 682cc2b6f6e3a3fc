#!/usr/bin/env bash
# The satellite panel's PPK button in the running program, in a real X
# server: with the CHC location source (8) in the settings file, the panel
# opened through Settings and GNSS holds a fourth foot button, which a
# click turns from its "start" look to its "stop" look and a second click
# back again.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

root="$RAVOLIN_DATA_ROOT"
settings="$root/Ravolin.settings"
mkdir -p "$root"
printf '\tLocationSource=8\n\tGnssAutoConnect=0\n' > "$settings"

xvfb_start
app_start "$program"
app_window
# The settings file was there before: its rewrite tells the start-up is through.
until_done eval '[ "$(grep -c . "$settings")" -gt 2 ]' || fail "the settings were not written"
menu_ready

steps="140,455,Settings entry,page=Settings;140,385,GNSS panel,page=GNSS;140,825,satellite panel"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$settings" "$steps" || fail "the satellite panel did not open"

# The foot row shares 280 pixels in four: the PPK button spans x 210..280.
cat > "$scratch/look.py" <<'PY'
import hashlib, sys; sys.path.insert(0, sys.argv[1])
from xwd import *
img = load(sys.argv[2])
print(hashlib.md5(bytes(v for y in range(795, 855) for p in row(img, y)[214:276] for v in p)).hexdigest())
PY
look() { shot "$1" && $python "$scratch/look.py" "$(dirname "$xwd_py")" "$scratch/$1.xwd"; }
# The pointer rests on the button for every look, so a hover look is in all.
xdotool mousemove --window "$window" 246 825
window_still
start=$(look start)
xdotool mousemove --window "$window" 246 825 click 1
until_done eval '[ "$(look stop)" != "$start" ]' || fail "the PPK button did not turn to stop"
stop=$(look stop)
xdotool mousemove --window "$window" 246 825 click 1
until_done eval '[ "$(look again)" = "$start" ]' || fail "the PPK button did not turn back to start"
[ "$stop" != "$start" ] || fail "start and stop look alike"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

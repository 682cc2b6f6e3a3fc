#!/usr/bin/env bash
# NTRIP set up from the interface alone, in a real X server: rtklib's
# str2str is the caster on loopback and a receiver sits on a socat pty. The
# settings file names the caster's host and port but no mount point. Through
# Settings, GNSS, the NTRIP page and its "Mount point" row, the window lists
# the caster's own source table; its one mount point is chosen, "Select"
# stores it, and the satellite panel's "Start NTRIP" then relays the
# caster's block to the pty; the panel counts the relayed bytes on a row
# that reads whole beside the antenna height's.
# The caster's table is first held by a front (ntrip_hold_front.py): the
# window keeps drawing and shows the list's progress entry with its stop
# mark; the stop ends the wait with a message; once released, the list is
# asked again and comes.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/ntrip_common.sh"
ntrip_prepare 46

root="$RAVOLIN_DATA_ROOT"
settings="$root/Ravolin.settings"
mkdir -p "$root"
echo "COM7=$scratch/ptyA" > "$root/ComPorts.txt"
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=7\n\tComportNumberW=7\n\tdomain=127.0.0.1\n\tport=%s\n\tuserName=user\n\tpassword=pw\n' \
  "$port" > "$settings"
ntrip_pty
# The caster's table names one mount point; the receiver sends its fixes.
ntrip_hold_front
ntrip_caster RVL1
ntrip_receiver
touch "$scratch/hold"

app_start "$program"
app_window
# The settings file was there before: its rewrite tells the start-up is through.
until_done eval '[ "$(grep -c . "$settings")" -gt 9 ]' || true
menu_ready || exit 1

# Settings, GNSS, the NTRIP page; every wait after a wrong page would only
# run out.
steps="140,455,Settings entry,page=Settings;140,385,GNSS panel,page=GNSS;232,105,NTRIP page"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$settings" "$steps" || { fail "the NTRIP pages"; exit 1; }

# The "Mount point" row while the caster holds its table: the window draws
# the list's progress entry, its text and its stop mark.
xdotool mousemove --window "$window" 140 455 click 1
until_done grep -q asked "$scratch/front.log" || fail "the caster was not asked for its table"
# The entry's title row over the map: its bar's frame runs close below the
# words, so tesseract may read the "T" of NTRIP as an "I".
until_done upper_text 300,72,1000,99 "loading\s+N\S*\s+mount" ||
  fail "no progress entry while the table was held: $(cat "$scratch/upper.txt")"
[ -n "$(stop_mark)" ] || fail "no stop mark beside the list's progress"
# The stop hangs up on the caster and says so; no window opens.
until_done press_stop || fail "the stop mark took no press"
until_done grep -q dropped "$scratch/front.log" || fail "the stop left the request open"
until_done upper_text 280,60,1340,330 "list was stopped" || fail "the stop said nothing: $(cat "$scratch/upper.txt")"

# Released: the row asks again and the window lists the table; its country
# group, its one entry, "Select"; back on the GNSS panel its "Sats" foot
# opens the satellite panel, whose middle foot button is "Start NTRIP".
rm "$scratch/hold"
steps="140,455,mount-point window;140,95,country group;140,165,mount point;140,825,Select"
steps="$steps;140,825,satellite panel;140,825,Start NTRIP"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$settings" "$steps" || fail "the NTRIP set-up steps"
[ "$(grep -c asked "$scratch/front.log")" -eq 2 ] || fail "the table was asked for $(grep -c asked "$scratch/front.log") times"

# The whole block reached the receiver unchanged.
ntrip_block_reached || fail "no correction block reached the receiver"
# The panel counts the bytes relayed on a row of its own: tesseract reads
# it and the antenna height's row whole, neither drawn over the other, and
# the count takes in at least the caster's block.
panel_rows() {
  shot panel || return 1
  $python - "$scratch/panel.xwd" "$(dirname "$xwd_py")" "$(stat -c %s "$scratch/block.bin")" > "$scratch/rows.txt" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
text = read(sys.argv[1], (0, 300, 280, 620))
print(text)
count = re.search(r"NTRIP bytes:\s*(\d+)\s*$", text, re.M)
ant = re.search(r"^\s*Ant\. height:\s*\d+[.,]\d+\s*m\s*$", text, re.M)
sys.exit(0 if count and ant and int(count.group(1)) >= int(sys.argv[3]) else 1)
PY
}
until_done panel_rows || fail "the panel's NTRIP bytes and antenna rows: $(cat "$scratch/rows.txt")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

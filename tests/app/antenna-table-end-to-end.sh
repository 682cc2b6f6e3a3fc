#!/usr/bin/env bash
# The shipped antenna table in the running program, in a real X server:
# the GNSS panel's "Antenna" row opens the antenna height panel, whose
# chooser lists the table's antennas; the first one is chosen, the mean of
# its L1 and L2 offsets taken ("L2" mode) and saved. Closing the GNSS panel
# writes the settings file, read back: the antenna's code, mode 2 and the
# antenna height of the 1.3 m rod plus the mean offset of the table's line.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

table="$(dirname "$program")/Userdir/Projection/AntInfo.txt"
[ -f "$table" ] || { echo "FAIL: no antenna table beside the program"; exit 1; }
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"
mkdir -p "$RAVOLIN_DATA_ROOT"
printf '\tGnssRodHeight=1.3\n' > "$settings"
xvfb_start
app_start "$program"
app_window
# The start has written its settings over the seeded line: the window takes taps.
until_done eval '[ "$(grep -c . "$settings" 2> /dev/null)" -gt 1 ]' || fail "the program did not write its settings"
menu_ready

# Settings, GNSS, the "Antenna" row; in the chooser's pop-up the first
# antenna's group, then the antenna; the "L2" mode, save, and the GNSS
# panel's close.
steps="140,455,Settings entry,page=Settings;140,385,GNSS panel,page=GNSS;258,748,antenna panel;258,118,antenna chooser,window"
steps="$steps;600,290,first antenna's group,window;600,220,first antenna,window;210,175,L2 mode"
steps="$steps;252,25,antenna saved;60,25,GNSS panel closed,closes"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$settings" "$steps" || fail "the antenna steps"

$python - "$table" "$settings" <<'PY' || fail "the chosen antenna was not stored with its height"
import sys
first = open(sys.argv[1], encoding="utf-8").read().split("\n")[1].split("\t")
code, l1, l2 = first[0], float(first[5]), float(first[6])
saved = {}
for line in open(sys.argv[2], encoding="utf-8-sig"):
    key, _, value = line.strip("\r\n").lstrip("\t").partition("=")
    saved[key] = value
expected = 1.3 + (l1 + l2) / 2000
print("stored %r mode %s height %s; the table gives %r and %.6f"
      % (saved.get("GnssSelectedAnt"), saved.get("GnssAntMode"), saved.get("GnssAntHeight"), code, expected))
ok = saved.get("GnssSelectedAnt") == code and saved.get("GnssAntMode") == "2"
ok = ok and abs(float(saved.get("GnssAntHeight", "nan")) - expected) < 1e-9
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

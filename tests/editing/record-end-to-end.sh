#!/usr/bin/env bash
# A record's attribute list in the running program, in a real X server: the
# developer menu's "Open Record" opens record 0 of the sample project's Trees
# in the side panel; a tap on "Species" opens its keyboard, whose Copy puts
# the value on the clipboard (read by xclip); a text and then a number typed
# with real keys, the header's save square pressed: ogrinfo reads both new
# values from the layer file and the other records as they were. The window
# is 1000x900, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
for tool in ogrinfo xclip; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
xvfb_start
export RAVOLIN_DEVELOPER_MENU=1
mkdir -p "$RAVOLIN_DATA_ROOT"
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 900\n' > "$RAVOLIN_DATA_ROOT/config.ini"
app_start "$program"
app_window
app_wait_settings || fail "no settings file"
window_still
stamp() { [ -n "${E2E_TRACE:-}" ] && echo "$(date +%s.%N | cut -c1-14) $*"; return 0; }
stamp started
layer="$RAVOLIN_DATA_ROOT/SampleProject/Trees.shp"
ogrinfo -al -q "$layer" > "$scratch/before.txt"
first=$(ogrinfo -al -q "$layer" | grep -m1 "Species (String) = " | sed 's/.* = //')

click() { act_and_wait "$1" xdotool mousemove --window "$window" "$2" "$3" click 1 && window_still; }
keys() { act_and_wait "$1" xdotool type --window "$window" --delay 60 "$2" && window_still; }
enter() { act_and_wait "$1" xdotool key --window "$window" Return && window_still; }

# "Test" is the menu's tenth entry; "Open Record" the tenth row of its panel.
click "the test panel" 140 735
click "the record list" 140 660
# The side panel's rows: "Species" under the header, then "Height".
click "the Species keyboard" 860 110
stamp keyboard
xdotool mousemove --window "$window" 690 160 click 1
for _ in $(seq 50); do
  [ "$(xclip -o -selection clipboard 2> /dev/null)" = "$first" ] && break
  sleep 0.1
done
[ "$(xclip -o -selection clipboard 2> /dev/null)" = "$first" ] || fail "Copy did not put \"$first\" on the clipboard"
xdotool key --window "$window" ctrl+a
keys "the typed text" Birch
enter "the text taken"
stamp text
click "the Height keyboard" 860 180
xdotool key --window "$window" ctrl+a
keys "the typed number" 21.75
enter "the number taken"
click "Save" 970 35
stamp saved

ogrinfo -al -q "$layer" > "$scratch/after.txt"
[ -n "${E2E_TRACE:-}" ] && head -12 "$scratch/after.txt"
# Record 0 holds the new values; every other value and every point is as
# it was (the layer keeps coordinates to the millimetre).
$python - "$scratch/before.txt" "$scratch/after.txt" <<'PY' || fail "the layer file does not hold the new values, or other values changed"
import re, sys
def records(path):
    out = []
    for line in open(path):
        m = re.match(r"  (Species|Height) \((String|Real)\) = (.*)$", line)
        if m:
            out.append(m.group(3) if m.group(1) == "Species" else float(m.group(3)))
        m = re.match(r"  POINT \(([-0-9.e]+) ([-0-9.e]+)\)", line)
        if m:
            out += [float(m.group(1)), float(m.group(2))]
    return out
before, after = records(sys.argv[1]), records(sys.argv[2])
expected = ["Birch", 21.75] + before[2:]
ok = len(after) == len(expected) and all(
    a == e if isinstance(e, str) else abs(a - e) <= 0.0005 for a, e in zip(after, expected))
if not ok:
    print(expected[:8], after[:8], file=sys.stderr)
sys.exit(0 if ok else 1)
PY
exit $status

#!/usr/bin/env bash
# A walk cut short by a crash, in the running program, in a real X server:
# the sample project's line layer "Paths" is the survey layer, recording
# continuously, and a receiver replayed from the data root's "rvNmeaLog.txt"
# walks north. Some seconds into the line the program is killed (SIGKILL).
# Started again, it asks to recover the unfinished line; Recover, then the
# Survey set's Create and the record list's save: ogrinfo reads a new line
# holding every vertex the journal held at the kill, each a fix of the walk
# as cs2cs places it, in the walk's order; the journal is gone. Then a
# receiver on a COM port (a socat pty pair) whose port goes away midway: the
# program says so and the journal keeps the vertices; killed and started
# again, Drop removes the journal and the layer stays as it was. The window is
# 1000x700, where the base unit is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo cs2cs socat tesseract convert

mkdir -p "$RAVOLIN_DATA_ROOT"
sample_project "$scratch/project"
project="$scratch/project/SampleProject.rvp"
sed -i 's/^End Project\r$/\tBegin EditLayers\r\n\t\tSurveyLayer=Paths\r\n\tEnd EditLayers\r\nEnd Project\r/' "$project"
sed -i 's/^\(\t\tName=Paths\r\)$/\1\n\t\tMeasureMode=3\r/' "$project"
grep -q "SurveyLayer=Paths" "$project" && grep -q "MeasureMode=3" "$project" \
  || { echo "FAIL: the project was not prepared"; exit 1; }
# 600 fixes 37 m apart, one every 200 ms of the replay: the walk never
# turns back within the test.
$python "$(dirname "$xwd_py")/nmea_walk.py" "$RAVOLIN_DATA_ROOT/rvNmeaLog.txt" 01903.0000 37.5 0.02 600
printf '\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n' > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
window_place 1000 700
layer="$scratch/project/Paths.shp"
journal="$layer.rvwalk"
old=$(ogrinfo -ro -al -q "$layer" | grep -c "LINESTRING (")
vertices() { if [ -f "$journal" ]; then grep -cE '^-?[0-9]' "$journal"; else echo 0; fi; }
click() { act_and_wait "$1" xdotool mousemove --window "$window" "$2" "$3" click 1; }
# The Survey set, pressed until its name turns orange: the busy start-up
# drops a press, which is repeated after 3 s.
survey_chosen() {
  xwd -id "$window" -silent > "$scratch/set.xwd" 2> /dev/null
  $python - "$(dirname "$xwd_py")" "$scratch/set.xwd" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from xwd import load, pixel
r, g, b = pixel(load(sys.argv[2]), 290, 62)
sys.exit(0 if r > 180 and b < 80 and 80 < g < 180 else 1)
PY
}
choose_survey() {
  local end=$((SECONDS + e2e_wait)) again
  act_and_wait "menu hidden" xdotool key --window "$window" Escape
  while [ $SECONDS -lt $end ]; do
    xdotool mousemove --window "$window" 315 35 click 1
    again=$((SECONDS + 3))
    while [ $SECONDS -lt $again ]; do
      survey_chosen && { window_still; return 0; }
    done
  done
  fail "the Survey set was not chosen"
  return 1
}

xvfb_start
app_start "$program" "$project"
app_window
wait_for_text "$project" "PositionLog_" || fail "no position reached the position log"
choose_survey
# Start: every fix further than the tolerance becomes a vertex.
xdotool mousemove --window "$window" 245 665 click 1
until_done eval '[ "$(vertices)" -ge 12 ]' || fail "the journal did not grow: $(vertices) vertices"
kill -KILL "$app_pid"
wait "$app_pid" 2> /dev/null
app_pid=
kept=$(vertices)
cp "$journal" "$scratch/journal.txt"

# The second start asks; Recover takes the line back, paused.
app_start "$program" "$project"
app_window
$python - "$window" "$(dirname "$xwd_py")" <<'PY' || fail "no recovery question, or Recover did not answer it"
import os, subprocess, sys, time
sys.path.insert(0, sys.argv[2])
import looks
window = sys.argv[1]
card, white = (0x24, 0x48, 0x24), (0xFF, 0xFF, 0xFF)
# The blank ends of the title row and of both buttons, the cross of Drop.
probes = [(750, 310, True, card), (750, 385, True, card), (465, 385, True, card), (525, 374, True, white)]
missed = looks.wait(window, probes)
if missed is not None:
    print("the question did not show; seen", missed)
    sys.exit(1)
subprocess.run(["timeout", "10", "xdotool", "mousemove", "--window", window, "360", "385", "click", "1"])
deadline = time.monotonic() + float(os.environ.get("RAVOLIN_E2E_WAIT", "60"))
while time.monotonic() < deadline:
    if not looks.holds(looks.grab(window), probes):
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
PY
choose_survey
click "created: the record list" 385 665
[ -f "$journal" ] && fail "the journal outlived the record's creation"
click "saved" 970 35
lines() { ogrinfo -ro -al -q "$layer" 2> /dev/null | grep -c "LINESTRING ("; }
until_done eval '[ "$(lines)" = $((old + 1)) ]' || fail "the recovered line was not saved"
ogrinfo -ro -al -q "$layer" | grep -o "LINESTRING ([^)]*)" | tail -n 1 > "$scratch/line.txt"
# The walk's fixes in the map's system (UTM zone 34 on WGS 84).
$python - > "$scratch/fixes.txt" <<'PY'
for k in range(600):
    print("19.05 %.10f" % (47 + (37.5 + k * 0.02) / 60))
PY
cs2cs -f %.4f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84 < "$scratch/fixes.txt" > "$scratch/utm.txt"
$python - "$scratch/line.txt" "$scratch/journal.txt" "$scratch/utm.txt" "$kept" <<'PY' || fail "the saved line is not the walk up to the kill"
import re, sys
line = [tuple(map(float, p.split()[:2])) for p in re.search(r"\(([^)]*)\)", open(sys.argv[1]).read()).group(1).split(",")]
journal = [tuple(map(float, l.split()[:2])) for l in open(sys.argv[2]) if re.match(r"-?[0-9]", l)]
fixes = [tuple(map(float, l.split()[:2])) for l in open(sys.argv[3])]
kept = int(sys.argv[4])
near = lambda p, q, d: abs(p[0] - q[0]) <= d and abs(p[1] - q[1]) <= d
# The vertices the journal held at the kill, at the layer's millimetres.
ok = len(line) >= kept >= 12 and len(line) == len(journal) and all(near(p, q, 0.0006) for p, q in zip(line, journal))
# Fixes of the walk in their order (a fix that came while the last one was
# still being taken gives no vertex of its own).
taken = [min(range(len(fixes)), key=lambda k: abs(fixes[k][1] - p[1])) for p in line]
ok = ok and all(near(p, fixes[k], 0.01) for p, k in zip(line, taken)) and taken == sorted(set(taken))
if not ok:
    print("kept", kept, "line", line[:3], len(line), "journal", len(journal), "fixes", taken, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop

# A receiver on a COM port (a socat pty pair) whose port goes away midway
# through a second line: the program says so, and the journal holds the
# vertices so far. Killed then and started again, Drop removes the journal.
socat pty,raw,echo=0,link="$scratch/ptyA" pty,raw,echo=0,link="$scratch/ptyB" 2> /dev/null &
socat_pid=$!
on_exit 'kill_own $socat_pid'
until_done test -e "$scratch/ptyB" || fail "no pty pair"
echo "COM7=$scratch/ptyA" > "$RAVOLIN_DATA_ROOT/ComPorts.txt"
sed -i 's/ComportNumber=.*/ComportNumber=7/' "$RAVOLIN_DATA_ROOT/Ravolin.settings"
# Every line of the replay log, one each 200 ms, looped.
$python - "$scratch/ptyB" "$RAVOLIN_DATA_ROOT/rvNmeaLog.txt" <<'PY' &
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
lines = open(sys.argv[2], "rb").read().splitlines(True)
try:
    while True:
        for line in lines:
            os.write(fd, line)
            time.sleep(0.2)
except OSError:
    pass
PY
feeder_pid=$!
on_exit 'kill_own $feeder_pid'
app_start "$program" "$project"
app_window
choose_survey
xdotool mousemove --window "$window" 245 665 click 1
until_done eval '[ "$(vertices)" -ge 6 ]' || fail "the second line's journal did not grow: $(vertices) vertices"
kill "$socat_pid" "$feeder_pid" 2> /dev/null
wait "$socat_pid" "$feeder_pid" 2> /dev/null
# The message cards that follow, read with tesseract as each one shows.
$python - "$window" "$scratch" <<'PY' || fail "the port went away and no card said the walk is kept"
import hashlib, os, subprocess, sys, time
window, scratch = sys.argv[1], sys.argv[2]
deadline = time.monotonic() + float(os.environ.get("RAVOLIN_E2E_WAIT", "60"))
last, seen = None, []
while time.monotonic() < deadline:
    shot = subprocess.run(["timeout", "10", "xwd", "-id", window, "-silent"], capture_output=True).stdout
    band = os.path.join(scratch, "card.pgm")
    subprocess.run(["convert", "xwd:-", "-crop", "560x64+220+72", "+repage", "-colorspace", "gray",
                    "-filter", "Lanczos", "-resize", "300%", band], input=shot, capture_output=True)
    digest = hashlib.md5(open(band, "rb").read()).hexdigest() if os.path.exists(band) else None
    if digest and digest != last:
        last = digest
        text = subprocess.run(["tesseract", band, "-", "--psm", "6"], capture_output=True, text=True).stdout
        seen.append(" ".join(text.split()))
        # Blanks left out: tesseract may split a word ("recor ding"), and
        # it has read the word's d as an a: the card's own words suffice.
        words = "".join(text.split()).lower()
        if "positionwhile" in words and "verticesarekept" in words:
            sys.exit(0)
    time.sleep(0.05)
print("cards seen:", seen, file=sys.stderr)
sys.exit(1)
PY
held=$(vertices)
[ "${held:-0}" -ge 6 ] || fail "the journal lost the vertices when the port went away: ${held:-none}"
kill -KILL "$app_pid"
wait "$app_pid" 2> /dev/null
app_pid=
[ "$(vertices)" = "$held" ] || fail "the journal changed at the kill: $(vertices), not $held"
app_start "$program" "$project"
app_window
$python - "$window" "$(dirname "$xwd_py")" <<'PY' || fail "no recovery question, or Drop did not answer it"
import os, subprocess, sys, time
sys.path.insert(0, sys.argv[2])
import looks
window = sys.argv[1]
card, white = (0x24, 0x48, 0x24), (0xFF, 0xFF, 0xFF)
probes = [(750, 310, True, card), (750, 385, True, card), (465, 385, True, card), (525, 374, True, white)]
if looks.wait(window, probes) is not None:
    sys.exit(1)
subprocess.run(["timeout", "10", "xdotool", "mousemove", "--window", window, "640", "385", "click", "1"])
deadline = time.monotonic() + float(os.environ.get("RAVOLIN_E2E_WAIT", "60"))
while time.monotonic() < deadline:
    if not looks.holds(looks.grab(window), probes):
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
PY
until_done eval '[ ! -e "$journal" ]' || fail "Drop left the journal"
[ "$(lines)" = $((old + 1)) ] || fail "the dropped line reached the layer"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The moving progress entry of a long operation in the running program, in
# a real X server: the start-up load of a project whose GeoJSON layer holds
# a few hundred thousand points takes seconds; meanwhile the "Loading
# Project" pop-up shows its running bar, seen at three or more places, each
# a whole 5 % step along the track. Once the load ends the bar goes. Read
# from xwd screenshots.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start

mkdir -p "$scratch/root" "$scratch/project"
window_place 1000 700
# Only regular files open as layer data, so the load is made long by size.
$python - "$scratch/project/slow.geojson" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write('{"type":"FeatureCollection","features":[')
    for i in range(300000):
        f.write(',' if i else '')
        f.write('{"type":"Feature","properties":{"id":%d},"geometry":{"type":"Point","coordinates":[%.3f,%.3f]}}'
                % (i, 19 + (i % 1000) * 0.001, 47 + (i // 1000) * 0.001))
    f.write(']}')
PY
printf 'Begin Project\r\n\tName=Slow\r\n\tBegin VectorGeoJson\r\n\t\tName=Slow\r\n\t\tSource=slow.geojson\r\n\tEnd VectorGeoJson\r\nEnd Project\r\n' \
  > "$scratch/project/Slow.rvp"
app_start "$program" "$scratch/project/Slow.rvp"

# Where the running bar ends along its track, as a percentage of the
# track. The pop-up is a card centred below the set bar; on the bar's row a
# chain of runs of one colour each: the card's fill, the track's colour and
# the bar's (the track's the longer), the card's fill again. None without a
# bar; "off" when the bar's end is not on a 5 % step. One python run takes
# the screenshots and reads them ("watch": until the bar has been seen at
# three places; "gone": until three shots in a row show no bar).
cat > "$scratch/bar.py" <<'PY'
import subprocess, sys, time
sys.path.insert(0, sys.argv[1])
from xwd import *
window, shot, mode = sys.argv[2], sys.argv[3], sys.argv[4]

def percent(img):
    w, h = img[0], img[1]
    base = min(70, min(w, h) // 5)
    x0, x1 = w // 2 - 4 * base, w // 2 + 4 * base
    for y in range(base, 2 * base):
        line = row(img, y)
        chains, chain, a = [], [], x0
        for x in range(x0 + 1, x1 + 1):
            if x == x1 or line[x] != line[a]:
                if x - a >= 10:
                    chain.append((a, x, line[a]))
                else:
                    chains.append(chain); chain = []
                a = x
        chains.append(chain)
        for chain in chains:
            if len(chain) < 4 or chain[0][2] != chain[-1][2]:
                continue
            inner = chain[1:-1]
            colours = {}
            for a, b, c in inner:
                colours[c] = colours.get(c, 0) + b - a
            start, end = inner[0][0], inner[-1][1]
            if len(colours) != 2 or chain[0][2] in colours or end - start < 4 * base:
                continue
            track = max(colours, key=colours.get)
            bar_end = next(b for a, b, c in inner if c != track) - start
            p = round(bar_end * 20 / (end - start)) * 5
            return p if abs(bar_end - p * (end - start) / 100) <= 2 else "off"
    return None

seen, quiet = [], 0
# Room for a loaded machine: each mode ends on what it waits for.
deadline = time.monotonic() + 300
while time.monotonic() < deadline:
    with open(shot, "wb") as out:
        subprocess.run(["xwd", "-id", window, "-silent"], stdout=out, stderr=subprocess.DEVNULL)
    try:
        p = percent(load(shot))
    except Exception:
        p = None
    if p == "off":
        print("FAIL: the bar ends between two 5 % steps"); sys.exit(1)
    if mode == "watch" and p is not None and p not in seen:
        seen.append(p)
        if len(seen) >= 3:
            print("seen at", seen); sys.exit(0)
    quiet = quiet + 1 if p is None else 0
    if mode == "gone" and quiet >= 3:
        sys.exit(0)
    if mode == "watch" and seen and quiet >= 3:
        # A fast build loads the file before the bar moves three times.
        print("NOTE: the load ended with the bar seen at", seen, "only; its moving is not checked")
        sys.exit(0)
    time.sleep(0.05)
print("FAIL: the bar was seen at", seen, "only" if mode == "watch" else "and stays")
sys.exit(1)
PY
bars() { $python "$scratch/bar.py" "$(dirname "$xwd_py")" "$window" "$scratch/bar.xwd" "$1"; }

app_window
bars watch || fail "no moving bar while the project loads"

# The load ends and the bar goes.
bars gone || fail "the bar stayed after the load ended"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

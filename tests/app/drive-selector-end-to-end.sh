#!/usr/bin/env bash
# OneDrive in a file selector of the running program, through the drive
# relay: a stand-in relay on the loopback address (plain http is allowed
# there only) answers the first listing with a sign-in address. The geoid
# file row of the GNSS settings opens a selector; its "One Drive" row asks
# the relay, the authorisation pop-up opens, a code typed with real keys is
# exchanged for a token, and the folder is listed with that token and shown.
# The first exchange is held by the relay: its progress entry and stop mark
# show while the window keeps drawing, and the stop says it stopped. So is,
# later, the listing of a folder: the stop keeps the rows shown before. The
# stopped sign-in's refusal arriving after the stop says nothing. A
# stopped listing left for another folder says nothing of its own failure.
# The stored credential is sealed: neither the code nor the token is found
# in clear anywhere under the data root (logs included).
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs curl
xvfb_start

$python "$source_dir/tests/support/fake_drive_relay.py" > "$scratch/port.txt" &
relay_pid=$!
on_exit "kill $relay_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the relay did not start"; exit 1; }
relay="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() { curl -s -f "$relay$1" ${2:+--data-binary "$2"}; }
control /control/replies \
  '{"path":"one_drive","bodies":["{\"success\":\"true\",\"authURL\":\"https://sign-in.invalid/\"}"]}' > /dev/null \
  || fail "the sign-in answer"
control /control/items '{"path":"","items":[["F1","folder","2024-01-02 03:04:05Z","0","Maps"],
  ["F2","folder","2024-01-02 03:04:05Z","0","Plans"],["G1","file","2024-01-02 03:04:05Z","4096","egm.gsf"]]}' \
  > /dev/null || fail "the listing"
control /control/stall '{"action":"token"}' > /dev/null || fail "the held exchange"

mkdir -p "$RAVOLIN_DATA_ROOT"
printf 'Begin Settings\n\tDriveRelayUrl=%s/hu/api/\nEnd\n' "$relay" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
app_start "$program"
app_window
app_wait_settings
sleep 0.3

code="Qz7code"
# The settings menu and the GNSS panel; its general page with the precision,
# antenna and eccentric antenna sections folded shows the geoid file row,
# which opens the path editor; its "Select a file" line opens the selector in
# the working folder (the data root). Up from there folder by folder to the
# data sources, the last of which is "One Drive"; the relay asks for a
# sign-in, so the authorisation pop-up opens, and its code input takes the
# code typed on the keyboard. Then the folder's three entries are listed.
$python - "$window" "$code" "$RAVOLIN_DATA_ROOT" "$xwd_py" <<'PY' || fail "the steps to the listing"
import hashlib, os, struct, sys, time
sys.path.insert(0, os.path.dirname(sys.argv[4]))
import xwd
from window_steps import WAIT, WindowSteps

window, code, root = sys.argv[1], sys.argv[2], sys.argv[3]
w = WindowSteps(window)


def light_rows():
    """The light rows of the selector's list, counted down its middle."""
    path = os.path.join(os.path.dirname(root.rstrip("/")), "list.xwd")
    with open(path, "wb") as f:
        f.write(w.grab() or b"")
    img = xwd.load(path)
    light = [y for y in range(150, img[1]) if sum(xwd.pixel(img, 600, y)) > 600]
    return light


def left_digest():
    """The left panel's pixels (280 wide), where the settings open."""
    img = w.grab()
    if not img:
        return None
    h = struct.unpack(">25I", img[:100])
    pixels, line = img[h[0] + h[19] * 12:], h[12]
    return hashlib.md5(b"".join(pixels[y * line:y * line + 280 * 4] for y in range(h[5]))).hexdigest()


def settle(looks=8, pause=0.25):
    """Waits until the window stayed the same for looks in a row: the
    start-up draws for a while on a loaded machine."""
    deadline = time.monotonic() + WAIT
    last, same = w.digest(), 0
    while same < looks and time.monotonic() < deadline:
        time.sleep(pause)
        now = w.digest()
        same = same + 1 if now == last else 0
        last = now
    w.last = last


def left_step(x, y, what):
    """A click in the left panel that must change it."""
    before = left_digest()
    w.click(x, y)
    deadline = time.monotonic() + WAIT
    while left_digest() == before and time.monotonic() < deadline:
        time.sleep(0.05)
    if left_digest() == before:
        sys.exit("FAIL: %s: the left panel did not change" % what)
    settle(4, 0.1)


settle()
for x, y, what in [(140, 455, "settings menu"), (140, 385, "GNSS panel"), (255, 318, "precision folded"),
                   (255, 368, "antenna folded"), (255, 438, "eccentric antenna folded")]:
    left_step(x, y, what)
steps = [((140, 595), "geoid file row: the path editor"), ((670, 428), "the selector")]
# Up folder by folder: each part of the data root's path, then the root.
steps += [((600, 112), "one folder up")] * (len([p for p in root.split("/") if p]) + 1)
for (x, y), what in steps:
    if not w.step(lambda: w.click(x, y), what, still=True):
        sys.exit(1)
rows = light_rows()
if not rows:
    sys.exit("FAIL: no data sources listed")
# "One Drive" is the last source row.
if not w.step(lambda: w.click(600, rows[-1] - 35), "One Drive: the sign-in pop-up", still=True):
    sys.exit(1)
if not w.step(lambda: w.click(670, 500), "the code input", still=True):
    sys.exit(1)
w.type_list(code)
PY

# The relay holds the exchange: the window draws the sign-in's progress
# entry with its stop mark, and the stop ends it with a message.
held() { control /control/requests | grep -q "action=token&code=$code"; }
until_done held || fail "the code did not reach the relay"
until_done upper_text 440,74,910,104 "signing\s+in\s+to\s+one" ||
  fail "no progress entry while the exchange was held: $(cat "$scratch/upper.txt")"
# The selector's dark list around the entry hides its stop mark from
# stop_mark: here it is the dark square on the light entry, lowest of all.
entry_stop() {
  shot entry || return 1
  $python - "$scratch/entry.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
dark = lambda x, y: sum(pixel(img, x, y)) < 160
light = lambda x, y: sum(pixel(img, x, y)) > 600
found = [(x, y) for y in range(60, 200) for x in range(img[0] // 2 + 150, img[0] - 12)
         if all(dark(x + i, y + j) for i in (-2, -1, 0, 1, 2) for j in (-2, -1, 0, 1, 2))
         and light(x - 10, y) and light(x + 10, y)]
if found:
    print("%d %d" % max(found, key=lambda p: p[1]))
PY
}
mark=$(entry_stop)
[ -n "$mark" ] || fail "no stop mark on the sign-in's progress entry"
read -r mx my <<< "${mark:-0 0}"
xdotool mousemove --window "$window" "$mx" "$my" click 1
until_done upper_text 280,60,1340,330 "sign-in\s+st\S*ped" || fail "the stop said nothing: $(cat "$scratch/upper.txt")"
[ -z "$(entry_stop)" ] || fail "the progress entry stayed after the stop"
[ -s "$RAVOLIN_DATA_ROOT/rv-one-drive-api.txt" ] && fail "a stopped sign-in stored a credential"
# The held exchange then ends with a refusal: the stop is all that is said,
# on screen and in the program's output.
released=$(control /control/release \
  '{"action":"token","body":"{\"success\":\"false\",\"errorMsg\":\"denied\"}"}') ||
  fail "the release of the stopped sign-in"
echo "the stopped sign-in's request when released: $released"
upper_text 280,60,1340,330 "sign-in\s+st\S*ped" || fail "the stop's message went: $(cat "$scratch/upper.txt")"
grep -qiE "fail|denied|error" "$scratch/upper.txt" && fail "the stopped sign-in shows a failure: $(cat "$scratch/upper.txt")"
grep -qiE "refresh token failed|denied" "$scratch/out.txt" "$RAVOLIN_DATA_ROOT"/rvLog.txt 2> /dev/null &&
  fail "the stopped sign-in's failure is in the program's output"

# The relay answers again: the code committed once more is exchanged and the
# folder's three entries are listed.
$python - "$window" "$RAVOLIN_DATA_ROOT" "$xwd_py" <<'PY' || fail "the listing after the stop"
import os, subprocess, sys, time
sys.path.insert(0, os.path.dirname(sys.argv[3]))
import xwd
from window_steps import WAIT, WindowSteps

window, root = sys.argv[1], sys.argv[2]
w = WindowSteps(window)


def light_rows():
    path = os.path.join(os.path.dirname(root.rstrip("/")), "list.xwd")
    with open(path, "wb") as f:
        f.write(w.grab() or b"")
    img = xwd.load(path)
    return [y for y in range(150, img[1]) if sum(xwd.pixel(img, 600, y)) > 600]


# A tap on the message card puts it away, then the code input again.
w.click(670, 100)
w.click(670, 500)
subprocess.run(["xdotool", "key", "Return"])
deadline = time.monotonic() + WAIT
while time.monotonic() < deadline and round(len(light_rows()) / 70.0) != 3:
    time.sleep(0.1)
shown = round(len(light_rows()) / 70.0)
if shown != 3:
    sys.exit("FAIL: the selector shows %d entries, not the folder's 3" % shown)
PY
requests=$(control /control/requests)
echo "$requests" | grep -q "action=token&code=$code" || fail "the code was not exchanged: $requests"
listed() { control /control/requests | grep -q "action=list&parent=&token=R-$code"; }
until_done listed || fail "the folder was not listed with the new token"
credential="$RAVOLIN_DATA_ROOT/rv-one-drive-api.txt"
[ -s "$credential" ] || fail "no stored credential"
if grep -rqa -e "$code" "$RAVOLIN_DATA_ROOT"; then
  fail "the code or token is stored in clear: $(grep -rla -e "$code" "$RAVOLIN_DATA_ROOT")"
fi
[ "$(stat -c %a "$credential")" = 600 ] || fail "the credential file is not owner-only"

# A folder's listing goes to the relay off the interface thread: with the
# relay holding it, the window draws its progress entry and stop mark over
# the folder's rows; the stop says so and leaves those rows. Once the relay
# answers again, the same tap shows the folder's two files.
control /control/items '{"path":"F1","items":[["N1","file","2024-01-02 03:04:05Z","10","north.gsf"],
  ["S1","file","2024-01-02 03:04:05Z","20","south.gsf"]]}' > /dev/null || fail "the folder's listing"
control /control/stall '{"action":"list"}' > /dev/null || fail "the held listing"
# The light rows of the list: their count (70 pixels each) and the first's middle.
rows_shown() {
  shot rows || return 1
  $python - "$scratch/rows.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
light = [y for y in range(150, img[1]) if sum(pixel(img, 600, y)) > 600]
print(round(len(light) / 70.0), light[0] + 35 if light else 0)
PY
}
read -r count first <<< "$(rows_shown)"
[ "${count:-0}" = 3 ] || fail "the root's rows before the held listing: ${count:-none}"
# A held listing's progress entry and its stop mark, tapped: the stop is said.
stop_held_listing() {
  until_done upper_text 440,74,910,104 "listing\s+the\s+drive" ||
    fail "no progress entry for $1: $(cat "$scratch/upper.txt")"
  local mark mx my
  mark=$(entry_stop)
  [ -n "$mark" ] || fail "no stop mark on the progress entry of $1"
  read -r mx my <<< "${mark:-0 0}"
  xdotool mousemove --window "$window" "$mx" "$my" click 1
  until_done upper_text 280,60,1340,330 "listing\s+stopped" ||
    fail "the stop of $1 said nothing: $(cat "$scratch/upper.txt")"
}
xdotool mousemove --window "$window" 600 "${first:-185}" click 1
held_list() { control /control/requests | grep -q "action=list&parent=F1&"; }
until_done held_list || fail "the folder's listing did not reach the relay"
read -r count first <<< "$(rows_shown)"
[ "${count:-0}" = 3 ] || fail "the rows while the listing was held: ${count:-none}"
stop_held_listing "the held listing"
[ -z "$(entry_stop)" ] || fail "the listing's progress entry stayed after the stop"
read -r count first <<< "$(rows_shown)"
[ "${count:-0}" = 3 ] || fail "the rows after the stop: ${count:-none}"
# The message card goes with a tap; the same row again, now answered.
xdotool mousemove --window "$window" 670 100 click 1
xdotool mousemove --window "$window" 600 "${first:-185}" click 1
two_files() { read -r count first <<< "$(rows_shown)"; [ "${count:-0}" = 2 ]; }
until_done two_files || fail "the folder's rows after the release: ${count:-none}"
until_done upper_text 280,150,1340,330 "north\.gsf.*south\.gsf" ||
  fail "the folder's files are not read on screen: $(cat "$scratch/upper.txt")"

# A listing stopped and then left: the relay holds the second root folder's
# listing, the stop ends it and the first folder is tapped; then the relay
# lets the held request end with a failure answer. Nothing says it failed,
# neither on screen nor in the program's output, and the folder tapped last
# keeps its rows.
xdotool mousemove --window "$window" 600 112 click 1
three_rows() { read -r count first <<< "$(rows_shown)"; [ "${count:-0}" = 3 ]; }
until_done three_rows || fail "the root's rows again: ${count:-none}"
control /control/stall '{"action":"list"}' > /dev/null || fail "the second held listing"
xdotool mousemove --window "$window" 600 "$(( ${first:-185} + 70 ))" click 1
held_second() { control /control/requests | grep -q "action=list&parent=F2&"; }
until_done held_second || fail "the second folder's listing did not reach the relay"
stop_held_listing "the second held listing"
xdotool mousemove --window "$window" 670 100 click 1
xdotool mousemove --window "$window" 600 "${first:-185}" click 1
until_done two_files || fail "the first folder's rows after the stop: ${count:-none}"
released=$(control /control/release \
  '{"action":"list","body":"{\"success\":\"false\",\"errorMsg\":\"quota\"}"}') ||
  fail "the release of the stopped listing"
echo "the stopped listing's request when released: $released"
# A later listing ends after the release: whatever the stopped one had to
# say would be out by then.
xdotool mousemove --window "$window" 600 112 click 1
until_done three_rows || fail "the root's rows after the release: ${count:-none}"
xdotool mousemove --window "$window" 600 "${first:-185}" click 1
until_done two_files || fail "the first folder's rows after the release: ${count:-none}"
until_done upper_text 280,150,1340,330 "north\.gsf.*south\.gsf" ||
  fail "the first folder's files are not read on screen: $(cat "$scratch/upper.txt")"
upper_text 280,60,1340,150 "list\s+failed|quota|succeeded" &&
  fail "a failure of the stopped listing is shown: $(cat "$scratch/upper.txt")"
grep -qiE "file list failed|quota" "$scratch/out.txt" "$RAVOLIN_DATA_ROOT"/rvLog.txt 2> /dev/null &&
  fail "the stopped listing's failure is in the program's output"

kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

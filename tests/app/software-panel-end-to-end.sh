#!/usr/bin/env bash
# The information panels from the running program's menu, in a real X
# server: with the developer menu the help panel opens from its entry with
# its topics and closes again; "Software" opens the software panel in the
# left side panel with its rows, its "EULA" row the licence pop-up over the
# map. Each step is checked by the texts tesseract reads from the screen.
# The window opens at its default size (1340x860): the left panel is 280
# wide and a row 70 high.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs tesseract
screen_text="$(dirname "$xwd_py")/screen_text.py"

xvfb_start
export RAVOLIN_DEVELOPER_MENU=1

app_start "$program"
app_window
app_wait_settings

# Whether box x0 y0 x1 y1 of a fresh shot shows every one of the words
# (case and blanks aside); what was read stays in read.txt. invert=1 reads
# light text on a dark header.
shows() {
  local box=$1
  shift
  shot read || return 1
  $python - "$screen_text" "$scratch/read.xwd" "$box" "$@" > "$scratch/read.txt" <<'PY'
import os, re, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import screen_text as st
text = st.read(sys.argv[2], tuple(int(v) for v in sys.argv[3].split()), 3, os.environ.get("invert") == "1")
print(text)
flat = re.sub(r"\s+", "", text).lower()
sys.exit(0 if all(re.sub(r"\s+", "", w).lower() in flat for w in sys.argv[4:]) else 1)
PY
}
left="0 0 280 860"
header="0 0 600 80"
# Menu entries are one row high under the one-row header: Software is the
# eighth, Exit the ninth, then Help and Test.
until_done shows "$left" Software Exit Help || fail "the menu does not show: $(cat "$scratch/read.txt")"

# Help first: its panel covers the menu until its close button is pressed.
# The start-up load drops presses, so Help is pressed until its page opens.
press_until_page 140 665 || fail "Help did not open its panel"
until_done shows "$left" Menu Project Layers Settings || fail "the help panel's topics: $(cat "$scratch/read.txt")"
tap 140 35
until_done shows "$left" Software Exit || fail "the help panel did not close: $(cat "$scratch/read.txt")"
tap 140 525
until_done shows "$left" Application Messages Tasks EULA "Unit tests" \
  || fail "Software did not open its panel: $(cat "$scratch/read.txt")"
# The software panel's fifth row is "EULA": a pop-up over the window,
# named in its header.
tap 140 315
invert=1 until_done shows "$header" EULA "End User License Agreement" || fail "EULA did not open its pop-up: $(cat "$scratch/read.txt")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
grep -q "AddressSanitizer\|runtime error" "$scratch/out.txt" && fail "the sanitizers reported"
exit $status

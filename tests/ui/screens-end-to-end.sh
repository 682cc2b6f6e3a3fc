#!/usr/bin/env bash
# Screens a user reads, in the running program on a screen of WxH (the
# window fits it): texts too long for their rows keep their start, which is
# what tells the rows apart.
#   projection search: "1989" finds systems whose names differ only at their
#   start; the first row's name, read by tesseract from its box, begins with
#   the first word of a name from the shipped list, and its ink stays
#   inside the row.
set -u
program=$1
size=${2:-1400x900}
source "$(dirname "$0")/../support/xvfb_common.sh"
command -v tesseract > /dev/null || { echo "FAIL: tesseract (tesseract-ocr) is missing"; exit 1; }
support="$(dirname "$xwd_py")"
xvfb_start "$size"
app_start "$program"
app_window
app_wait_settings
until_done window_still
step() { $python "$support/panel_steps.py" "$window" /dev/null "$1" || fail "$1"; }
# The left panel is 280 pixels wide, a row 70 high, at every window size.
press_until_page 105 105 || fail "Projects did not open"
until_done window_still
step "35,105,New tab"
step "140,385,Area survey"
step "140,245,Projection"
step "140,105,Search"
xdotool type --window "$window" --delay 60 "1989"
xdotool key --window "$window" Return
until_done window_still
shot search
$python - "$scratch/search.xwd" "$support" "$(dirname "$0")/../../Userdir/Projection/Grid.txt" <<'PY' || fail "projection search rows"
import csv, difflib, os, re, sys
sys.path.insert(0, sys.argv[2])
from screen_text import read
# The first words the rows may begin with: of the datum names in the
# shipped list that hold the phrase.
with open(sys.argv[3], newline="", encoding="utf-8") as f:
    starts = {r["DatumName"].split()[0] for r in csv.DictReader(f, delimiter="\t")
              if "1989" in r["DatumName"] + r["GridName"] and r["DatumName"].split()}
# The first result row's name line, under the search input.
text = read(sys.argv[1], (4, 212, 276, 250)).strip()
words = re.findall(r"[A-Za-z0-9]+", text)
print("first row reads: %r; names start with %s" % (text, sorted(starts)))
# tesseract may misread a letter of the small text: a close match counts.
close = words and any(difflib.SequenceMatcher(None, words[0].lower(), s.lower()).ratio() >= 0.8 for s in starts)
sys.exit(0 if close and not text.startswith((".", "\u2026")) else 1)
PY
app_stop
exit $status

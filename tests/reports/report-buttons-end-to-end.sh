#!/usr/bin/env bash
# The report buttons of the running program, in a real X server driven by
# xdotool. An Info tap on a parcel of the sample project opens its record;
# "Report" opens the report settings and "Generate PDF" writes the measuring
# report into the project folder and hands it to the document viewer (a
# recorder on PATH). Then the View set's "PDF" button shows the print sheet
# over the map (read from screenshots), a scale of 1:500 is typed, and
# "Print to Pdf" saves the map page, with the user's logo (kept in the
# settings) in its cell. pdftotext, pdfinfo, pdfimages and qpdf read both
# files back. With the logo then cut short, the next print's card names the
# file and the byte where it stopped, and the page holds the map without it.
# The window is 1000x700: the base unit is 70 pixels, the side panel four
# units (x 720 to 1000), the record's seven buttons 40 pixels each.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs pdftotext pdfinfo pdfimages qpdf
xvfb_start
mkdir -p "$RAVOLIN_DATA_ROOT" "$scratch/bin"
window_place 1000 700
# A magenta logo, as a user who chose it before has it in the settings.
logo="$scratch/logo.jpg"
$python -c 'import sys; from PIL import Image; Image.new("RGB", (160, 80), (255, 0, 255)).save(sys.argv[1], quality=95)' "$logo"
printf 'Begin Settings\n\tReportLogoPath=%s\nEnd\n' "$logo" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
# The document viewer records what it was asked to open.
opened="$scratch/opened.txt"
printf '#!/bin/sh\necho "$1" >> "%s"\n' "$opened" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
PATH="$scratch/bin:$PATH" app_start "$program"
app_window
app_wait_settings || fail "no settings file"
project="$RAVOLIN_DATA_ROOT/SampleProject"
window_still

pdf_ok() { qpdf --check "$1" 2>&1 | grep -q "No syntax or stream encoding errors"; }

key "the main menu hidden" Escape
# The Info tool is chosen at start: a tap inside the large parcel lists it.
click "the info tap" 640 360
click "the parcel's record" 860 170
# "Report" is the sixth of the seven buttons, before "Delete".
at=$(until_done label_place "Report" 700 480 1000 700) || { fail "no Report button among the record's actions"; exit 1; }
click "Report" $at
click "Generate PDF" 860 655
record_pdf="$project/Report.pdf"
until_done test -s "$opened" || fail "the viewer was not asked to open the report"
[ "$(head -n1 "$opened" 2> /dev/null)" = "$record_pdf" ] || fail "the viewer opened '$(head -n1 "$opened")'"
if [ -s "$record_pdf" ]; then
  pdf_ok "$record_pdf" || fail "qpdf finds faults in the record report"
  text=$(pdftotext -layout "$record_pdf" - 2> /dev/null)
  warned=$(pdftotext "$record_pdf" /dev/null 2>&1)
  [ -z "$warned" ] || fail "poppler warns on the record report: $warned"
  for piece in "Area Measuring Report" "Map with Vertices" "Sum area" "Surveyor's signature"; do
    grep -qF "$piece" <<< "$text" || fail "the record report lacks '$piece'"
  done
  pdfimages -list "$record_pdf" 2> /dev/null | grep -q jpeg || fail "the record report holds no map"
else
  fail "no record report in the project folder"
fi

# The print sheet over the map: pale paper and its frame where the map was.
shot before
click "the View set" 174 35
click "PDF" 664 665
click "the scale input" 860 385
xdotool key --window "$window" ctrl+a BackSpace
act_and_wait "the typed scale" xdotool type --window "$window" --delay 40 500 && window_still
key "the scale taken" Return
# Looked at until it shows: a still window is no proof that a starved
# program has drawn the sheet yet.
sheet_shows() {
  shot preview && $python - "$scratch" "$(dirname "$xwd_py")" > "$scratch/sheet.txt" 2>&1 <<'PY'
import sys; sys.path.insert(0, sys.argv[2])
from xwd import *
# The paper is pale over the map: pixels brighter than before, within the
# map area, whose box is an upright A4 sheet (297 / 210).
a = load(sys.argv[1] + "/before.xwd")
b = load(sys.argv[1] + "/preview.xwd")
xs, ys = [], []
for y in range(70, 620):
    ra, rb = row(a, y), row(b, y)
    for x in range(0, 700):
        if sum(rb[x]) - sum(ra[x]) >= 60:
            xs.append(x)
            ys.append(y)
assert len(xs) > 10000, len(xs)
w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
print("sheet", min(xs), min(ys), w, h)
assert 1.3 < h / w < 1.55, (w, h)
PY
}
until_done sheet_shows || fail "the print sheet does not show over the map: $(tail -n1 "$scratch/sheet.txt")"
# A fast build may end the print before a frame shows it: the viewer call is
# what is waited on.
xdotool mousemove --window "$window" 860 665 click 1
map_pdf="$project/Report2.pdf"
until_done eval '[ "$(wc -l < "$opened")" -ge 2 ]' || fail "the viewer was not asked to open the map"
[ "$(sed -n 2p "$opened")" = "$map_pdf" ] || fail "the viewer opened '$(sed -n 2p "$opened")'"
if [ -s "$map_pdf" ]; then
  pdf_ok "$map_pdf" || fail "qpdf finds faults in the map"
  pdfinfo "$map_pdf" | grep -q "Page size: *595 x 841 pts" || fail "the map page is not A4: $(pdfinfo "$map_pdf" | grep 'Page size')"
  pdfimages -list "$map_pdf" | grep -qE "^ +1 +0 image +1654 +2339 " \
    || fail "the map is not one A4 image at 200 dpi: $(pdfimages -list "$map_pdf")"
else
  fail "no map PDF in the project folder"
fi
# Pixels of the page's map image that are the logo's magenta, as PIL decodes it.
magenta() {
  rm -f "$scratch"/page-*.jpg
  pdfimages -j "$1" "$scratch/page" && $python -c '
import sys; from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
print(sum(1 for r, g, b in im.getdata() if r > 200 and g < 70 and b > 200))' "$scratch/page-000.jpg"
}
seen=$(magenta "$map_pdf")
[ "${seen:-0}" -gt 2000 ] || fail "the map page does not show the logo: $seen magenta pixels"

# The logo cut inside its picture data (no end marker): the print's card
# says the file and the byte where it stopped being a JPEG, as python
# counts it; the page is the map without any logo, never a half-black one.
size=$($python -c '
import sys; d = open(sys.argv[1], "rb").read(); d = d[:d.rfind(b"\xff\xda") + 20]
open(sys.argv[1], "wb").write(d); print(len(d))' "$logo")
xdotool mousemove --window "$window" 860 665 click 1
until_done eval '[ "$(wc -l < "$opened")" -ge 3 ]' || fail "the viewer was not asked to open the print with the cut logo"
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 262 75 772 135 | tr -d ' \n'; }
# The whole sentence is waited for, so a card still being drawn is looked at
# again; tesseract reads the "J" of "JPEG" or not, by how the random folder
# name wraps the line.
until_done eval 'text=$(card_text logo-card); case "$text" in *Fileisdamaged*logo*j*,no*PEGimageatbyte${size}of${size}*) true ;; *) false ;; esac' \
  || fail "no card names the cut logo and the byte where it stopped ($size): $text"
cut_pdf=$(sed -n 3p "$opened")
if [ -s "$cut_pdf" ]; then
  pdf_ok "$cut_pdf" || fail "qpdf finds faults in the map with the cut logo"
  pdfimages -list "$cut_pdf" | grep -qE "^ +1 +0 image +1654 +2339 " \
    || fail "the map with the cut logo is not one A4 image at 200 dpi: $(pdfimages -list "$cut_pdf")"
  seen=$(magenta "$cut_pdf")
  [ "${seen:-1}" -eq 0 ] || fail "the page with the cut logo still shows $seen magenta pixels"
else
  fail "no map PDF with the cut logo: '$cut_pdf'"
fi
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

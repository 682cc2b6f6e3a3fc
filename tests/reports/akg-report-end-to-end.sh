#!/usr/bin/env bash
# The agri-environment record report from the running program, in a real X
# server driven by xdotool. In Hungarian (the language the locale asks for)
# a parcel's record shows the "AKG" button; it opens the report settings
# with the place of issue, where "Eger" is typed, and "AKG 2021" writes the
# two-page form into the project folder and hands it to the document viewer
# (a recorder on PATH). pdfinfo, pdftotext, pdfimages and qpdf read it back.
# With the header logo then cut short, the next form's card names the file
# and the byte where it stopped. Each tap waits for the text (tesseract) of
# what the one before it opened.
# The window is 1000x700: the side panel spans x 720 to 1000, the record's
# eight buttons 35 pixels each.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs pdftotext pdfinfo pdfimages qpdf tesseract
xvfb_start
mkdir -p "$RAVOLIN_DATA_ROOT" "$scratch/bin"
window_place 1000 700
opened="$scratch/opened.txt"
printf '#!/bin/sh\necho "$1" >> "%s"\n' "$opened" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
PATH="$scratch/bin:$PATH" app_start env LC_ALL=hu_HU.UTF-8 "$program"
app_window
app_wait_settings || fail "no settings file"
project="$RAVOLIN_DATA_ROOT/SampleProject"

# The side panel's upper rows.
side() { wait_for_screen "$1" 720 70 1000 250; }
# A button of the side panel's bottom rows, found by its label.
button() { until_done label_place "$1" 700 480 1000 700; }

# The start-up load may drop the first taps: the info tap (the same place
# each time) is repeated until the parcel's row shows.
wait_for_screen '*SampleProject*' --invert 0 0 280 70 || fail "the main menu did not show: $screen_read"
xdotool key --window "$window" Escape
records() {
  tap 640 360
  e2e_wait=5 side '*A-2Forest*'
}
until_done records || { fail "the info tap listed no parcel: $screen_read"; exit 1; }
tap 860 170
side '*ParcelA-2*' || fail "the parcel's record did not open: $screen_read"
at=$(button "AKG") || { fail "no AKG button among the record's actions"; exit 1; }
tap $at
wait_for_screen '*Kelt.helye*' 720 280 1000 340 || fail "AKG opened no report settings: $screen_read"
tap 860 315
wait_for_screen '*Kelt.helye*' --invert 0 0 700 70 || fail "the place of issue opened no editor: $screen_read"
xdotool type --window "$window" --delay 40 Eger
xdotool key --window "$window" Return
wait_for_screen '*Eger*' 860 300 1000 345 || fail "the typed place is not shown: $screen_read"
at=$(button "AKG 2021") || { fail "no AKG 2021 button"; exit 1; }
tap $at
pdf="$project/Report.pdf"
until_done test -s "$opened" || fail "the viewer was not asked to open the form"
[ "$(head -n1 "$opened" 2> /dev/null)" = "$pdf" ] || fail "the viewer opened '$(head -n1 "$opened")'"
if [ -s "$pdf" ]; then
  qpdf --check "$pdf" 2>&1 | grep -q "No syntax or stream encoding errors" || fail "qpdf finds faults in the form"
  [ "$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')" = 2 ] || fail "the form is not two pages"
  text=$(pdftotext "$pdf" - 2> /dev/null)
  for piece in "Területmérési jegyzőkönyv" "I. Általános adatok" "II. Pontszámos területszámítási vázrajz" \
    "Körbemért terület" "Kelt: Eger, " "mérést végző aláírása"; do
    grep -qF "$piece" <<< "$text" || fail "the form lacks '$piece'"
  done
  [ "$(pdfimages -list "$pdf" | grep -cE ' 196 +71 ')" -eq 2 ] || fail "the header logo is not on both pages"
  [ "$(pdfimages -list "$pdf" | grep -cE ' 382 +109 ')" -eq 2 ] || fail "the footer logo is not on both pages"
else
  fail "no form in the project folder"
fi
# The header logo cut short (no end marker): the next form says the file and
# the byte where it stopped being a JPEG, as python counts it.
logo="$RAVOLIN_DATA_ROOT/Templates/akglogo1.jpg"
[ -s "$logo" ] || fail "no header logo in the data root"
size=$($python -c 'import sys; d = open(sys.argv[1], "rb").read(); open(sys.argv[1], "wb").write(d[:len(d) // 2]); print(len(d) // 2)' "$logo")
side '*ParcelA-2*' || fail "the form did not lead back to the record: $screen_read"
at=$(button "AKG") || { fail "no AKG button after the form"; exit 1; }
tap $at
wait_for_screen '*Kelt.helye*' 720 280 1000 340 || fail "AKG again opened no report settings: $screen_read"
at=$(button "AKG 2021") || { fail "no AKG 2021 button the second time"; exit 1; }
tap $at
# The card's text right of its icon (tesseract reads "jpg" as "jpog" at times).
wait_for_screen "*Fileisdamaged*Templates/akglogo1.j*,noJPEGimageatbyte${size}of${size}*" 262 75 772 135 \
  || fail "no card says where the logo stopped (byte $size): $screen_read"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The agri-environment record report from the running program, in a real X
# server driven by xdotool. In Hungarian (the language the locale asks for)
# a parcel's record shows the "AKG" button; it opens the report settings
# with the place of issue, where "Eger" is typed, and "AKG 2021" writes the
# two-page form into the project folder and hands it to the document viewer
# (a recorder on PATH). pdfinfo, pdftotext, pdfimages and qpdf read it back.
# With the header logo then cut short, the next form's card names the file
# and the byte where it stopped.
# The window is 1000x700: the side panel spans x 720 to 1000, the record's
# eight buttons 35 pixels each.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
for tool in pdftotext pdfinfo pdfimages qpdf; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
xvfb_start
mkdir -p "$RAVOLIN_DATA_ROOT" "$scratch/bin"
printf '[WinPlace]\nflag = 0\nleft = 0\ntop = 0\nright = 1000\nbottom = 700\n' > "$RAVOLIN_DATA_ROOT/config.ini"
opened="$scratch/opened.txt"
printf '#!/bin/sh\necho "$1" >> "%s"\n' "$opened" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
PATH="$scratch/bin:$PATH" app_start env LC_ALL=hu_HU.UTF-8 "$program"
app_window
app_wait_settings || fail "no settings file"
project="$RAVOLIN_DATA_ROOT/SampleProject"
window_still

click() { act_and_wait "$1" xdotool mousemove --window "$window" "$2" "$3" click 1 && window_still; }
key() { act_and_wait "$1" xdotool key --window "$window" "$2" && window_still; }

key "the main menu hidden" Escape
click "the info tap" 640 360
click "the parcel's record" 860 170
at=$(until_done label_place "AKG" 700 480 1000 700) || { fail "no AKG button among the record's actions"; exit 1; }
click "AKG" $at
click "the place of issue" 860 315
act_and_wait "the typed place" xdotool type --window "$window" --delay 40 Eger && window_still
key "the place taken" Return
click "AKG 2021" 930 665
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
click "AKG again" 790 665
click "AKG 2021 with the cut logo" 930 665
# The card's text right of its icon (tesseract reads "jpg" as "jpog" at times).
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 262 75 772 135 | tr -d ' \n'; }
until_done eval 'text=$(card_text logo-card); case "$text" in *Fileisdamaged*akglogo1.j*) true ;; *) false ;; esac' \
  || fail "no card names the cut logo: $text"
case "$text" in
  *Templates/akglogo1.j*,noJPEGimageatbyte${size}of${size}*) ;;
  *) fail "the card does not say where the logo stopped (byte $size): $text" ;;
esac
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

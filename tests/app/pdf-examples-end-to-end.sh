#!/usr/bin/env bash
# The unit tests' "Pdf test" row in the running program, in a real X server:
# Software, Unit tests, the list dragged to its end, "Pdf test". The three
# example documents appear in the working folder (the data root on a first
# start) and read back: qpdf finds no fault, pdfinfo the pages, pdftotext the
# font names and the listed source lines.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

xvfb_start
export RAVOLIN_SELFTEST_COPIES=$scratch/copies
mkdir -p "$RAVOLIN_SELFTEST_COPIES"
app_start "$program"
app_window
app_wait_settings

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
root=$RAVOLIN_SELFTEST_COPIES
# Menu entries are 70 pixels high under the header: Software is the eighth;
# its panel's "Unit tests" row the fifth under its header.
act_and_wait "Software did not open its panel" click 140 525
act_and_wait "Unit tests did not open the list" click 140 385
# Fifteen suites do not fit: dragged up, the list stops at its end with
# "Pdf test" the fourth row from the bottom.
act_and_wait "the list did not scroll" xdotool mousemove --window "$window" 140 800 mousedown 1 \
  mousemove --window "$window" 140 500 mousemove --window "$window" 140 200 mouseup 1
# On a loaded machine the list may still move after one short look.
until_done window_still || fail "the list did not come to rest"
click 140 615
until_done test -s "$root/example-2.pdf" || fail "the examples were not written"
gone() { ! ls "${RAVOLIN_DATA_ROOT%/}"/example-*.pdf > /dev/null 2>&1; }
until_done gone || fail "the examples were left in the working folder"

for i in 0 1 2; do
  pdf=$root/example-$i.pdf
  qpdf --check "$pdf" > "$scratch/qpdf-$i.txt" 2>&1 || { fail "qpdf finds faults in example-$i.pdf"; cat "$scratch/qpdf-$i.txt"; }
  pdfinfo "$pdf" | grep -q "595 x 841 pts" || fail "example-$i.pdf is not 595 x 841"
done
pdfinfo "$root/example-0.pdf" | grep -Eq "^Pages: +4$" || fail "example-0.pdf has not four pages"
text0=$(pdftotext "$root/example-0.pdf" - 2> /dev/null)
for name in Courier-BoldOblique Helvetica Times-BoldItalic; do
  grep -q "$name" <<< "$text0" || fail "example-0.pdf lacks $name"
done
pdftotext "$root/example-2.pdf" - 2> /dev/null | grep -q "void demoThree(PDF& pdf)" \
  || fail "example-2.pdf does not list the code that drew it"
ls "$root"/*.tmp > /dev/null 2>&1 && fail "a temporary file was left behind"
app_stop
exit $status

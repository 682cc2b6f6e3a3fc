#!/usr/bin/env bash
# The unit tests' "Pdf test" row in the running program, in a real X server:
# Software, Unit tests, "Pdf test". The three
# example documents appear in the working folder (the data root on a first
# start) and read back: qpdf finds no fault, pdfinfo the pages, pdftotext the
# font names and the listed source lines.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

# A window tall enough for the whole list: a drag's end depends on how much
# of it a loaded machine delivers, and a tap on the wrong row runs another
# test.
xvfb_start 1600x1400
window_place 1340 1300
export RAVOLIN_SELFTEST_COPIES=$scratch/copies
mkdir -p "$RAVOLIN_SELFTEST_COPIES"
app_start "$program"
app_window
app_wait_settings

root=$RAVOLIN_SELFTEST_COPIES
# Menu entries are 70 pixels high under the header: Software is the eighth;
# its panel's "Unit tests" row the fifth under its header.
# The start-up load drops presses and an optimised program ends it at any
# moment, so Software is pressed until its page opens, and each page is
# known by its text before the next tap.
reads() {
  shot read || return 1
  $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/read.xwd" $1 > "$scratch/read.txt"
  grep -qi "$2" "$scratch/read.txt"
}
press_until_page 140 525 || fail "Software did not open its panel"
until_done reads "0 70 280 840" "Unit tests" || fail "not the software panel: $(cat "$scratch/read.txt")"
act_and_wait "Unit tests did not open the list" tap 140 385
until_done reads "0 840 280 910" "Pdf" || fail "the twelfth suite is not the Pdf test: $(cat "$scratch/read.txt")"
# Fifteen suites, 70 pixels each under the header: "Pdf test" is the twelfth.
# A tap the program had no time for (its start-up still loading) is made again.
written() { test -s "$root/example-2.pdf"; }
end=$((SECONDS + e2e_wait))
until written || [ $SECONDS -ge $end ]; do
  window_still
  tap 140 875
  e2e_wait=15 until_done written
done
written || fail "the examples were not written"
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

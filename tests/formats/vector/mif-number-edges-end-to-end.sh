#!/usr/bin/env bash
# Numbers at and past the edges of a MIF layer's number field, typed with
# real keys into the record list of the running program (Xvfb) and saved
# with Save as a user does. The field ($2: Count, an Integer, or Depth, a
# Decimal(10,4)) is one of the pair ogr2ogr wrote (mif_sites.sh). For each
# value of the table python works out, from the field's type as the .mif
# header declares it, whether the field holds it:
#   - a value that fits is in the saved .mid at once, as the same number
#     (python reads the row's text, ogrinfo reads the pair as it reads one
#     python wrote with that value), an empty one as an empty cell;
#   - one that does not is refused with a card naming the field, the files'
#     bytes stay as they were and its editor stays open with the text typed.
# -9999 fits both fields but is the one number a cell cannot hold apart
# from no value: kept, or refused with a card, never saved as an empty
# cell. Every other record and value stays as ogr2ogr wrote it, and the
# header declares the columns as before.
set -u
program=$1
field=$2
source "$(dirname "$0")/../../support/xvfb_common.sh"
needs ogr2ogr ogrinfo tesseract xclip
source "$(dirname "$0")/mif_sites.sh"
mid="${layer%.mif}.mid"
# The fields' rows in the record list.
case $field in
  Count) row=175 ;;
  Depth) row=245 ;;
  *) echo "FAIL: no field $field"; exit 1 ;;
esac

# The field's text for a typed value, as its declared type keeps it, or
# "refused"; empty for an empty value (no number). A MIF Integer holds 32
# bits; a Decimal(w,d) holds d decimals in w characters, sign and point
# counted. A second line gives the editor's text after a refusal: what was
# typed, up to the width the header declares (the keys past it refused).
held() {
  $python - "$scratch/original.mif" "$field" "$1" <<'PY'
import re, sys
from decimal import Decimal, InvalidOperation
mif, field, typed = sys.argv[1:]
columns = open(mif).read().split("\nData", 1)[0]
kind, width, places = re.search(r"^\s*%s\s+(\w+)(?:\s*\((\d+)\s*,\s*(\d+)\))?" % field, columns, re.M | re.I).groups()
def kept(text):
    if not text.strip():
        return ""
    try:
        v = Decimal(text.strip())
    except InvalidOperation:
        return "refused"
    if not v.is_finite():
        return "refused"
    if kind.lower() == "integer":
        return str(int(v)) if v == v.to_integral_value() and -2**31 <= v < 2**31 else "refused"
    k = v.quantize(Decimal(1).scaleb(-int(places)))
    return format(k, "f") if k == v and len(format(k, "f")) <= int(width) else "refused"
print(kept(typed))
print(typed[:int(width)] if width else typed)
PY
}

# The pair holds Oak's field as $1 ("" for an empty cell) and every other
# record and value as ogr2ogr wrote them: the .mid rows' text, the .mif's
# columns, and ogrinfo's reading of every record against its reading of
# the original .mif beside a .mid python wrote with that one cell changed.
holds() {
  $python - "$scratch/original" "${layer%.mif}" "$field" "$1" "$scratch/want" <<'PY'
import csv, re, shutil, subprocess, sys
from decimal import Decimal
original, saved, field, want, reference = sys.argv[1:]
def rows(stem):
    return [r for r in csv.reader(open(stem + ".mid", newline="", encoding="utf-8"))]
def columns(stem):
    return open(stem + ".mif").read().split("\nData", 1)[0].split("Columns", 1)[1]
before, after = rows(original), rows(saved)
at = [n.split()[0] for n in columns(original).splitlines()[1:] if n.strip()].index(field)
problems = []
if columns(saved) != columns(original):
    problems.append("the columns read %r, not %r" % (columns(saved), columns(original)))
oak = [r for r in after if r[:1] == ["Oak"]]
if len(oak) != 1 or len(oak[0]) != len(before[0]):
    problems.append("Oak is %d rows: %r" % (len(oak), oak))
else:
    cell = oak[0][at]
    if (cell == "") != (want == "") or (want and Decimal(cell) != Decimal(want)) \
            or len(cell.partition(".")[2]) > len(want.partition(".")[2]):
        problems.append("the .mid holds %s = %r where the field keeps %r" % (field, cell, want))
    changed = [r if r[:1] != ["Oak"] else r[:at] + [want] + r[at + 1:] for r in before]
    others = lambda table: sorted((r[:at] + r[at + 1:] if r[:1] == ["Oak"] else r) for r in table)
    if others(after) != others(before):
        problems.append("the other values read %r, not %r" % (others(after), others(before)))
    shutil.copy(original + ".mif", reference + ".mif")
    with open(reference + ".mid", "w", newline="", encoding="utf-8") as out:
        for r in changed:
            out.write(",".join('"%s"' % c if k == 0 else c for k, c in enumerate(r)) + "\n")
    def read(stem):
        text = subprocess.run(["ogrinfo", "-al", "-q", stem + ".mif"], capture_output=True, text=True).stdout
        return sorted(re.findall(r"  Name \(String\) = (.*)\n  Count \(Integer\) = (.*)\n  Depth \(Real\) = (.*)\n", text))
    if read(saved) != read(reference) or len(read(saved)) != len(before):
        problems.append("ogrinfo reads %r, not %r" % (read(saved), read(reference)))
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
}
# Oak's value as ogr2ogr wrote it.
kept=$(sed -n 's/^"Oak",//p' "$scratch/original.mid" | cut -d, -f$([ $field = Count ] && echo 1 || echo 2))
holds "$kept" || { echo "FAIL: the layer before"; exit 1; }

xvfb_start
mif_started
# The text of the message card below the set bar, spaces left out.
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 225 75 772 132 | tr -d ' \n'; }
# Each value that fits differs from the one before it, so that its save is
# seen in the file; the table starts away from both fields' values and ends
# with the empty one (its editor opens with nothing to remove). -9999
# was once saved as an empty cell, which ogrinfo reads as 0.
values=(0 -2147483648 2147483648 -2147483649 2147483647 12.3456 99999.9999 -99999.9999 100000.0000
  1.23456 123456.7 1e3 abc -9999 "")
either=-9999
editing=0
for value in "${values[@]}"; do
  { read -r want; read -r shown; } < <(held "$value")
  cat "$layer" "$mid" > "$scratch/before.bytes"
  [ $editing = 1 ] || click "the $field editor for '$value'" 860 $row
  act_and_wait "the old text removed" xdotool key --window "$window" --repeat 20 --delay 20 BackSpace
  window_still
  [ -z "$value" ] || act_and_wait "'$value' typed" xdotool type --window "$window" --delay 60 -- "$value"
  window_still
  key "'$value' entered" Return
  text=
  [ "$want" != refused ] && [ "$value" != "$either" ] || text=$(card_text "refused")
  if [ "$want" = refused ] || [[ "$value" = "$either" && "$text" = *"$field"* ]]; then
    editing=1
    case "$text" in
      *"$field"*) ;;
      *) fail "'$value': no card naming $field (read: $text)" ;;
    esac
    click "the card of '$value' put away" 500 103
    cmp -s "$scratch/before.bytes" <(cat "$layer" "$mid") || fail "'$value': the refused value changed the files"
    # The editor's Copy puts its text on the clipboard.
    printf 'none' | xclip -selection clipboard
    tap 596 275
    until_done eval '[ "$(xclip -o -selection clipboard 2> /dev/null)" = "$shown" ]' \
      || fail "'$value': the editor did not stay open with '$shown' (copied: $(xclip -o -selection clipboard 2> /dev/null))"
  else
    editing=0
    [ "$want" != "$kept" ] || { fail "'$value': the table holds the same value twice in a row"; continue; }
    click "the record saved with '$value'" 970 35
    until_done holds "$want" 2> /dev/null || { holds "$want"; fail "'$value': the saved pair does not hold $want"; }
    kept=$want
    # The save puts the list away: Oak's is opened again for the next value.
    click "the record list after '$value'" 140 660
    wait_for_screen '*Oak*' 860 100 1000 138 || fail "the list opened again on \"$screen_read\", not Oak"
  fi
done
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

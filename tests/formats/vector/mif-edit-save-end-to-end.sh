#!/usr/bin/env bash
# A MIF layer's record edited and saved in the running program (Xvfb): the
# sample project holds one layer, Sites, a MIF pair written by ogr2ogr in
# the project's system: three points and an area, a text, an integer and a
# real field (Decimal(10,4)) whose values reach the fields' widths. The
# developer menu's "Open Record" opens its record 0, its Name is typed with
# real keys and saved:
#   - with Save pressed twice quickly;
#   - on locked files (a message on the card, the files' bytes as they were,
#     the typed name still in the list), then unlocked and saved again;
#   - killed on locked files after a failed save, and killed right after
#     Save; each time started again on the project, which opens the layer,
#     and saved once more over what the kill left.
# After each ogrinfo reads every record once, the name typed or the one
# before it whole, and every other value as before; python reads the .mid
# row's own text (the decimals as they were written) and every vertex of
# the .mif as ogr2ogr wrote it (a save retried after a failure once wrote
# them rounded to millimetres). The window is 1000x900, where the base unit
# is 70 pixels.
set -u
program=$1
source "$(dirname "$0")/../../support/xvfb_common.sh"
needs ogr2ogr ogrinfo chattr tesseract
source "$(dirname "$0")/mif_sites.sh"

# The layer holds every record once, each one named OLD in an argument
# OLD=NEW|NEW... under one of those names, every other value as ogr2ogr
# wrote it: ogrinfo's values and shapes, each .mid row's own text with its .mif
# object's vertex texts (a ring may start elsewhere or run the other way).
# A changed record may come last, as an update leaves it.
ogrinfo -al -q "$layer" > "$scratch/original.txt"
layer_holds() {
  ogrinfo -al -q "$layer" > "$scratch/read.txt" 2>&1
  $python - "$scratch/original" "${layer%.mif}" "$scratch/read.txt" "$@" <<'PY'
import csv, re, sys
from shapely import wkb, wkt
original, saved, read = sys.argv[1:4]
# Old name: the names it may have now.
names = {old: new.split("|") for old, new in (a.split("=") for a in sys.argv[4:])}
def ring(points):
    # From its least vertex, towards the lesser of that one's neighbours.
    p = points[:-1] if len(points) > 2 and points[0] == points[-1] else points
    k = p.index(min(p))
    p = p[k:] + p[:k]
    return tuple(min(p, [p[0]] + p[1:][::-1]))
def vertices(path):
    out = []
    for line in open(path).read().split("\nData", 1)[1].splitlines():
        words = line.split()
        if words[:1] in (["Point"], ["Region"]):
            out.append([])
        if words[:1] == ["Point"]:
            out[-1].append(tuple(words[1:3]))
        elif len(words) == 2 and all(re.fullmatch(r"-?[0-9.]+(e[-+]?[0-9]+)?", w) for w in words):
            out[-1].append(tuple(words))
    return [ring(v) for v in out]
def files(stem):
    mid = [tuple(r) for r in csv.reader(open(stem + ".mid", newline="", encoding="utf-8"))]
    return mid, vertices(stem + ".mif")
def ogrinfo(path):
    return [(n, c, d, wkt.loads(g).normalize().wkb) for n, c, d, g in re.findall(
        r"  Name \(String\) = (.*)\n  Count \(Integer\) = (.*)\n  Depth \(Real\) = (.*)\n"
        r"(?:  Style = .*\n)?  ((?:POINT|POLYGON) .*)", open(path).read())]
def renamed(records, originals):
    # A renamed record, found by its other values, under its old name.
    out = list(records)
    for old in originals:
        out = [old[:1] + r[1:] if r[1:] == old[1:] and r[0] in names.get(old[0], []) else r for r in out]
    return sorted(out, key=repr)
(want_mid, want_shapes), (got_mid, got_shapes) = files(original), files(saved)
want, got = list(zip(want_mid, want_shapes)), list(zip(got_mid, got_shapes))
problems = []
if len(got_mid) != len(got_shapes) or renamed([r + s for r, s in got], [r + s for r, s in want]) != \
        sorted([r + s for r, s in want], key=repr):
    a, b = renamed([r + s for r, s in got], [r + s for r, s in want]), sorted([r + s for r, s in want], key=repr)
    problems.append("the files hold %d records, %s where they held %d, %s" % (len(a), [r for r in a if r not in b], len(b), [r for r in b if r not in a]))
before, after = ogrinfo(original + ".txt"), ogrinfo(read)
a, b = renamed(after, before), sorted(before, key=repr)
if a != b:
    shown = lambda rows: [r[:3] + (wkb.loads(r[3]).wkt,) for r in rows]
    problems.append("ogrinfo reads %d records, %s where it read %d, %s" % (len(a), shown([r for r in a if r not in b]), len(b), shown([r for r in b if r not in a]))
                    if after else open(read).read()[:400])
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
}
layer_holds || { echo "FAIL: the layer before"; exit 1; }

xvfb_start
# The list's rows under its header: Name, Count, Depth.
name_typed() {
  click "the Name keyboard" 860 110
  xdotool key --window "$window" ctrl+a
  act_and_wait "the typed name" xdotool type --window "$window" --delay 60 "$1" && window_still
  act_and_wait "the name taken" xdotool key --window "$window" Return && window_still
}
saved_name() { ogrinfo -al -q "$layer" 2> /dev/null | grep -q "^  Name (String) = $1\$"; }
# Nothing but the pair and its backups beside it: no commit record left
# for a later open to finish. After a kill ($1 "killed") the temporaries
# of a save cut short before its commit may stay: the next save's to
# replace, and no reader's.
leftovers() {
  local file kept='^Sites\.mi[fd](\.bk[0-9]+)?$'
  [ "${1:-}" = killed ] && kept='^Sites\.mi[fd](\.bk[0-9]+|\.tmp)?$'
  for file in "$project"/Sites.*; do
    [[ "${file##*/}" =~ $kept ]] || fail "left beside the layer: ${file##*/}"
  done
}
mif_started

# Save pressed twice quickly: the second press lands on whatever the first
# one's save left.
name_typed Birch
xdotool mousemove --window "$window" 970 35 click --repeat 2 --delay 40 1
until_done saved_name Birch || fail "the typed name was not saved"
window_still
layer_holds Oak=Birch || fail "Save pressed twice: the layer does not hold the typed name once, or other values changed"

# Saved on locked files (read only; root, which runs the tests, is held
# only by the immutable mark): a message on the card, the files as they
# were, the list open with the typed name. Unlocked, Save saves it once.
lock() { chmod a-w "$@" && chattr +i "$@"; }
unlock() { chattr -i "$@" 2> /dev/null; chmod u+w "$@"; }
pair=("$layer" "${layer%.mif}.mid")
on_exit 'unlock "${pair[@]}"'
click "the record list again" 140 660
name_typed Cedar
cat "${pair[@]}" > "$scratch/locked.bytes"
lock "${pair[@]}"
click "Save on the locked files" 970 35
wait_for_screen '*cannotbeopenedforsaving*' 260 72 720 105 || fail "no message on the failed save: $screen_read"
cmp -s "$scratch/locked.bytes" <(cat "${pair[@]}") || fail "a failed save changed the files"
leftovers
# A tap on the card puts it away: the next failure's card is a new one.
click "the message put away" 500 95
unlock "${pair[@]}"
wait_for_screen '*Cedar*' 860 100 1000 138 || fail "the list did not stay open with the typed name: $screen_read"
click "Save again" 970 35
until_done saved_name Cedar || fail "the retried save did not save the name"
layer_holds Oak=Cedar || fail "the retried save: the layer does not hold the typed name once, or other values changed"

# Killed on locked files after a failed save: the files as they were. Killed
# right after Save: the old name or the new one, whole. Each time the
# program opens the layer again, with the name the files hold.
killed() {
  kill -0 "$app_pid" 2> /dev/null || fail "the program ended before it was killed"
  kill -KILL "$app_pid"
  wait "$app_pid" 2> /dev/null
  app_pid=
}
# Started again: the layer's first record in its list, named as the files
# say, and nothing left of an unfinished save.
reopened() {
  # The settings the first start wrote go: the menu opens as it did then.
  rm -f "$RAVOLIN_DATA_ROOT/Ravolin.settings"
  mif_started
  local first
  first=$(ogrinfo -al -q "$layer" 2> /dev/null | grep -m1 "^  Name (String) = " | cut -d' ' -f6-)
  wait_for_screen "*$first*" 860 100 1000 138 || fail "started again, record 0 reads \"$screen_read\", not $first"
  leftovers killed
}
click "the record list before the kills" 140 660
name_typed Fir
cat "${pair[@]}" > "$scratch/locked.bytes"
lock "${pair[@]}"
click "Save on the locked files before the kill" 970 35
wait_for_screen '*cannotbeopenedforsaving*' 260 72 720 105 || fail "no message on the failed save: $screen_read"
killed
cmp -s "$scratch/locked.bytes" <(cat "${pair[@]}") || fail "killed after a failed save: the files changed"
unlock "${pair[@]}"
layer_holds Oak=Cedar || fail "killed after a failed save: the layer does not hold the saved name"
reopened
# The changed record went last: record 0 is now Pine.
name_typed Larch
xdotool mousemove --window "$window" 970 35 click 1
killed
layer_holds Oak=Cedar "Pine=Pine|Larch" || fail "killed right after Save: the layer is torn"
# Started again, the program finishes whatever save the kill cut short.
reopened
layer_holds Oak=Cedar "Pine=Pine|Larch" || fail "killed right after Save: the layer is torn once opened again"
# The next save replaces what the kill left: saved once, nothing beside it.
name_typed Spruce
click "Save after the kills" 970 35
until_done saved_name Spruce || fail "the save after the kills did not save the name"
layer_holds Oak=Cedar "Pine=Pine|Larch|Spruce" "Ash=Ash|Spruce" || fail "the save after the kills: the layer is torn"
leftovers
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

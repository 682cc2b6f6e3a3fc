#!/usr/bin/env bash
# A recalculation of a cloud layer in the running program, against the
# stand-in cloud service on the loopback address: the layer Plots of the
# cloud project P1 holds eleven plots, every one sent (the service holds
# them, the file marks them "O"); Twice is calculated as [Width] * 2 and kept
# to two decimals in eight places. Two plots hold their result already (b's
# 2.008 is the 2.01 it holds), the others do not; the results lie at the
# edges of Twice: 99999.99 and -9999.99 fit (the sign takes a place),
# 100000.00, -10000.00 and e's 120000.00 do not, and 2.125 and -2.125 are
# kept as 2.13 and -2.13 (half away from zero, as every save of a real
# keeps it). Layers, the layer's Attributes page, Twice marked, Calculate
# and Recalculate: the card names the refusals; the save that follows
# commits the changed plots only; the service holds them with their new
# values and the others as they were; the file's bytes (python) hold every
# plot once, with the values python computes (the refused ones as they
# were) and each marked "O" again.
# Then, each time from the Attributes page:
# - again with nothing changed, and Seen marked too, a date field calculated
#   as the text "soon": no commit (or an empty one), the panel closes as on
#   a success with the card naming Seen's eleven refusals, and no plot's
#   fields change in the file (Seen's bytes the dates python wrote) but the
#   Width a colleague changed meanwhile (it comes down with the save);
# - again: that plot alone is committed, once;
# - with the layer's files immutable (chattr +i; chmod does not stop root):
#   the card says the file cannot be saved, the recalculation stays open,
#   the files are as they were and nothing is sent; writable again, its mark
#   pressed again commits the changed plot once, and the card names Twice's
#   refusals again;
# - killed (SIGKILL) while the save's download, then its commit, is held by
#   the stand-in: the file already holds the recalculated plot, marked "U";
#   the restart's sync sends it, and the file and the service hold every
#   plot once with python's values, every one "O";
# - after the restart, Code, an integer field, calculated as
#   [Width] * 100000: e, f and g give numbers past an integer's 32 bits that
#   still fit Code's eleven places; the card names their three refusals and
#   they keep the 7 they held (never a clipped 2147483647), the others hold
#   python's truncated products and are sent once.
# Flag, a logical column every plot leaves unknown ("?"), is never set:
# after every save each plot's Flag is still "?", never a false.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, rows 70 pixels high from 140, the tool bar's buttons at 825.
set -u
program=$1
source_dir=$2
cloud_default_window=1
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
needs ogr2ogr

cloud_fake_start
project="$RAVOLIN_DATA_ROOT/Plots"
shp="$project/plots.shp"
mkdir -p "$project"
# Name, Width and the Twice each holds.
plots="a 1.5 3
b 1.004 2.01
c 2 0
d 2.25 4
e 60000 7
f 49999.995 0
g 50000 0
h -4999.995 0
i -5000 0
j 1.0625 0
k -1.0625 0"
{
  echo 'WKT,Name,Twice,Seen,Width,Code,RVID,RVCREATE,RVTERM,RVACTION,RVUSER,RVOWNER'
  k=0
  while read -r name width twice; do
    k=$((k + 1))
    echo "\"POINT ($((547000 + 20 * k)) 5264300)\",$name,$twice,2026-12-$((k + 10)),$width,7,P$k,,,O,anna,anna"
  done <<< "$plots"
} > "$scratch/plots.csv"
echo '"WKT","String(20)","Real(8.2)","Date","Real(12.4)","Integer(11)","String(80)","String(80)","String(80)","String(80)","String(80)","String(80)"' \
  > "$scratch/plots.csvt"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO \
  "$shp" "$scratch/plots.csv" || { echo "FAIL: ogr2ogr"; exit 1; }
# ogr2ogr writes no logical column: one added by hand, every cell unknown.
$python - "$project/plots.dbf" "$(dirname "$xwd_py")" <<'PY' || { echo "FAIL: the logical column"; exit 1; }
import sys
sys.path.insert(0, sys.argv[2])
from dbf_cells import add_column, dbf_rows
add_column(sys.argv[1], "Flag", "L", 1, [b"?"] * len(dbf_rows(sys.argv[1])))
PY
field() {
  printf '\t\tBegin Field\n\t\t\tName=%s\n\t\t\tType=%s\n\t\t\tWidth=%s\n\t\t\tDecimals=%s\n' "$1" "$2" "$3" "$4"
  [ -n "${5:-}" ] && printf '\t\t\t%s\n' "$5"
  [ -n "${6:-}" ] && printf '\t\t\tDefault=%s\n\t\t\tHidden=1\n' "$6"
  printf '\t\tEnd Field\n'
}
{
  printf 'Begin Project\n\tID=P1\n\tName=Plots\n\tScale=2000\n\tEast=547050\n\tNorth=5264300\n'
  printf '\tLastRefreshTime=64000000000\n\tOwnerUser=anna\n'
  printf '\tBegin VectorShp\n\t\tID=LP\n\t\tName=Plots\n\t\tSource=plots.shp\n\t\tVisible=1\n\t\tEdit=1\n'
  printf '\t\tLastRefreshTime=64000000000\n'
  field Name String 20 0
  field Twice Real 8 2 'Calculate=[Width] * 2'
  field Seen Date 8 0 'Calculate=soon'
  field Width Real 12 4
  field Code Int 11 0 'Calculate=[Width] * 100000'
  field Flag Bool 1 0
  field RVID String 80 0 "" GUID
  field RVCREATE String 80 0 "" Now
  field RVTERM String 80 0
  field RVACTION String 80 0 "" O
  field RVUSER String 80 0 "" Username
  field RVOWNER String 80 0 "" Username
  printf '\tEnd VectorShp\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp" | tr -d '\r'
  printf 'End Project\n'
} > "$project/Plots.rvp"
jq -Rs '{id: "P1", name: "Plots", owner: "anna", text: .}' "$project/Plots.rvp" > "$scratch/project.json"
control /control/project_put "<$scratch/project.json" > /dev/null || { echo "FAIL: project seed"; exit 1; }
# The service holds the plots as the file does.
jq -Rn '[inputs | split(" ") | {id: ("P" + (input_line_number | tostring)), action: "I",
    values: ([.[0], (.[2] | tonumber), (.[1] | tonumber), "anna"] | tojson),
    geometry: "point:[\(547000 + 20 * input_line_number),5264300]", user: "anna"}]
  | {project: "P1", layer: "LP", fields: "Name,Twice,Width,RVOWNER", records: .}' <<< "$plots" > "$scratch/put.json"
control /control/put "<$scratch/put.json" > /dev/null || { echo "FAIL: record seed"; exit 1; }
control "/control/store?project=P1&layer=LP" > "$scratch/store_before.json"
cloud_settings
sed -i "s|LastProject=.*|LastProject=$project/Plots.rvp|" "$RAVOLIN_DATA_ROOT/Ravolin.settings"

# What python makes of the plots; the DBF's own bytes come from dbf_cells.
cat > "$scratch/plots.py" <<'PY'
import json, math, sys
from dbf_cells import dbf_rows

def kept(x):
    # Two decimals, half away from zero of the scaled double.
    return math.trunc(x * 100 + math.copysign(0.5, x)) / 100

def wanted(width, held):
    # Twice as the file writes it: [Width] * 2 when it fits its 8 places,
    # else the text it held.
    text = "%.2f" % kept(float(width) * 2)
    return text if len(text) <= 8 else "%.2f" % float(held)

def plots(text):
    return [line.split() for line in text.strip().split("\n")]
PY
py() { PYTHONPATH="$scratch:$(dirname "$xwd_py")" $python "$@"; }
dbf="$project/plots.dbf"
# A colleague's Width that came down without a recalculation since:
# "name:width before".
stale=
# The file holds every plot once with python's Twice and the Width given,
# marked $1 ("name=U ..."; the others "O"), or says what it holds.
file_holds() {
  py - "$dbf" "$plots" "${1:-}" "$stale" <<'PY'
import sys
from plots import dbf_rows, plots, wanted
marks = dict(m.split("=") for m in sys.argv[3].split())
old = dict(m.split(":") for m in sys.argv[4].split())
rows = [r for r in dbf_rows(sys.argv[1]) if not r["_deleted"]]
got = sorted((r["Name"], r["Twice"], float(r["Width"]), r["RVACTION"], r["Flag"]) for r in rows)
want = sorted((n, wanted(old.get(n, w), t), float(w), marks.get(n, "O"), "?") for n, w, t in plots(sys.argv[2]))
sys.exit(0 if got == want else print("the file holds", got, "not", want) or 1)
PY
}
# The service holds every plot once (keyed by id) with python's Twice.
store_holds() {
  control "/control/store?project=P1&layer=LP" > "$scratch/store.json"
  py - "$scratch/store.json" "$plots" "$stale" <<'PY'
import json, sys
from plots import plots, wanted
store = json.load(open(sys.argv[1]))
old = dict(m.split(":") for m in sys.argv[3].split())
bad = []
for k, (name, width, twice) in enumerate(plots(sys.argv[2]), 1):
    width = old.get(name, width)
    got = store.get("P%d" % k)
    values = json.loads(got["values"]) if got else None
    twice_at = got["fields"].split(",").index("Twice") if got else 0
    if not got or "%.2f" % float(values[twice_at]) != wanted(width, twice):
        bad.append(("P%d" % k, wanted(width, twice), got))
if len(store) != len(plots(sys.argv[2])):
    bad.append(("records", len(store)))
sys.exit(0 if not bad else print("the service holds", bad) or 1)
PY
}
# The ids updated by the commits after the first $1, one line each
# ("none" for an empty one); inserts and deletes fail.
commits_since() {
  control /control/bodies | jq -r --argjson n "$1" '[.[] | select(.path == "cloud/commit_data")
    | .body | fromjson | .data][$n:][]
    | if (.insert | length) + (.delete | length) > 0 then "inserts or deletes"
      else ([.update | keys[]] | sort_by(.[1:] | tonumber) | join(",")) as $k
        | if $k == "" then "none" else $k end end'
}
# A colleague's change of plot $1's Width to $2, Twice left as it was.
peer_width() {
  local k
  k=$(awk -v n="$1" '$1 == n {print NR}' <<< "$plots")
  stale="$1:$(awk -v n="$1" '$1 == n {print $2}' <<< "$plots")"
  control "/control/store?project=P1&layer=LP" > "$scratch/store.json"
  plots=$(awk -v n="$1" -v w="$2" '$1 == n {$2 = w} {print}' <<< "$plots")
  py - "$scratch/store.json" "P$k" "$2" > "$scratch/peer.json" <<'PY'
import json, sys
store, rid, width = json.load(open(sys.argv[1])), sys.argv[2], float(sys.argv[3])
r = store[rid]
values = json.loads(r["values"])
values[r["fields"].split(",").index("Width")] = width
print(json.dumps({"project": "P1", "layer": "LP", "fields": r["fields"], "records": [
    {"id": rid, "action": "U", "values": json.dumps(values), "geometry": r["geometry"], "user": "bela"}]}))
PY
  control /control/put "<$scratch/peer.json" > /dev/null || fail "the colleague's change of $1"
}

xvfb_start
app_start "$program"
app_window
cancel_media_question
app_wait_settings
until_done window_still
[ "$(commits)" = "0" ] || fail "something was sent at start"
[ "$(py -c 'import sys; from plots import dbf_rows; print(sorted({r["RVACTION"] for r in dbf_rows(sys.argv[1])}))' "$dbf")" = "['O']" ] ||
  fail "the plots are not all sent at start"

tools=825
attributes() {
  press_until_page 140 175 || fail "Layers did not open"
  until_done window_still
  step "140,105,Plots panel"
  drag_left 105
  step "105,105,Attributes tab"
}
# Twice, the second field: its row's right-hand square marks it; the tool
# bar dragged left shows Calculate, which opens the recalculation over the
# map; its header's mark runs it.
recalculate() {
  step "262,245,Twice marked"
  drag_left $tools
  step "245,$tools,Calculate,window"
  step "920,348,Recalculate,window"
}
popup_gone() { ! screen_words --invert 390 330 900 370 | grep -q Recalc; }
attributes
recalculate
until_done eval '[ "$(commits)" -ge 1 ]' || fail "the recalculation committed nothing"
until_done window_still
# The card shows the newest message: the refusals (e, g and i), not the
# success before them.
wait_for_screen '*3*recordscouldnottakethevalue*fitthefield:Twice*' 430 75 945 135 ||
  fail "the card does not name Twice's refusals: $screen_read"

# One commit: updates of the changed plots only, with their new values.
changed=$(py - "$plots" <<'PY'
import sys
from plots import plots, wanted
print(",".join("P%d" % k for k, (n, w, t) in enumerate(plots(sys.argv[1]), 1) if wanted(w, t) != "%.2f" % float(t)))
PY
)
[ "$changed" = "P3,P4,P6,P8,P10,P11" ] || fail "python's changed plots are $changed"
[ "$(commits_since 0)" = "$changed" ] || fail "the commit updates $(commits_since 0), not the changed $changed"
store_holds || fail "the service's plots after the recalculation"
# Unchanged and refused plots: the service's rows are the ones it held.
control "/control/store?project=P1&layer=LP" > "$scratch/store_after.json"
jq -e --slurpfile was "$scratch/store_before.json" --arg changed "$changed" \
  '. as $now | $was[0] | to_entries | all(.key as $k | ($changed | split(",") | index($k)) != null or $now[$k] == .value)' \
  "$scratch/store_after.json" > /dev/null || fail "the service's unchanged plots were rewritten"
until_done file_holds > /dev/null || { file_holds; fail "the file's plots"; }

# Again, nothing changed: nothing committed, and the panel closes as on a
# success. A colleague's change of a's Width comes down with the save; no
# other plot's fields change (the service's answer may fill in the system
# fields it keeps, such as the creation time). Seen, the third field, marked
# too: "soon" is no date, so every plot keeps the date python wrote.
peer_width a 5
sent=$(commits)
cp "$dbf" "$scratch/before.dbf"
[ "$(py -c 'import sys; from plots import dbf_rows; print(" ".join(r["Seen"] for r in dbf_rows(sys.argv[1])))' "$dbf")" = \
  "$(py -c 'import datetime; print(" ".join((datetime.date(2026, 12, 10) + datetime.timedelta(k)).strftime("%Y%m%d") for k in range(1, 12)))')" ] ||
  fail "the file's Seen is not python's dates"
step "262,315,Seen marked"
recalculate
until_done popup_gone || fail "the recalculation again did not close as a success"
wait_for_screen '*11*recordscouldnottakethevalue*fitthefield:Seen*' 430 75 945 135 ||
  fail "the card does not name Seen's refusals: $screen_read"
until_done eval '[ "$(py -c "import sys; from plots import dbf_rows; print(dbf_rows(sys.argv[1])[0][\"Width\"])" "$dbf")" = 5.0000 ]' ||
  fail "the colleague's Width did not come down"
case "$(commits_since "$sent")" in "" | none) ;; *) fail "the recalculation again sent $(commits_since "$sent")" ;; esac
py - "$scratch/before.dbf" "$dbf" <<'PY' || fail "the recalculation again rewrote records"
import sys
from plots import dbf_rows
before, after = dbf_rows(sys.argv[1]), dbf_rows(sys.argv[2])
moved = [(b["Name"], k) for b, a in zip(before, after) for k in ("Name", "Twice", "Seen", "Width", "RVACTION", "_deleted")
         if b[k] != a[k]]
sys.exit(0 if len(before) == len(after) and moved == [("a", "Width")] else print(moved) or 1)
PY
file_holds || fail "the file after the recalculation again"

# Again: a's new input alone is written and sent, once.
peer_width b 7
sent=$(commits)
recalculate
until_done eval '[ "$(commits)" -gt "$sent" ]' || fail "the changed plot was not committed"
until_done popup_gone || fail "the recalculation of a changed plot did not close"
[ "$(commits_since "$sent")" = "P1" ] || fail "the recalculation of a changed a sent $(commits_since "$sent")"
until_done eval 'file_holds > /dev/null' || { file_holds; fail "the file after a's recalculation"; }

# The layer's files immutable: the save fails with a card, the files stay as
# they were, nothing is sent; writable again, the retry saves and sends b.
locked="$project $project/plots.shp $project/plots.shx $project/plots.dbf"
on_exit "chattr -i $locked 2> /dev/null"
md5sum "$project"/plots.* > "$scratch/files.md5"
ls "$project" > "$scratch/files.txt"
sent=$(commits)
chattr +i $locked || fail "chattr +i"
recalculate
wait_for_screen '*cannotbeopenedforsaving*' 430 75 945 135 || fail "no card says the layer was not saved: $screen_read"
popup_gone && fail "the failed save closed the recalculation as a success"
chattr -i $locked
md5sum -c --quiet "$scratch/files.md5" || fail "the failed save changed the layer's files"
[ "$(ls "$project")" = "$(cat "$scratch/files.txt")" ] || fail "the failed save left files behind: $(ls "$project")"
[ "$(commits)" = "$sent" ] || fail "the failed save sent $(commits_since "$sent")"
store_holds || fail "the failed save changed the service"
file_holds || fail "the file after the failed save"
peer_width c 3
# The recalculation stays open, as after any failure: its mark again.
step "920,348,Recalculate again,window"
until_done eval '[ "$(commits)" -gt "$sent" ]' || fail "the retry was not committed"
until_done popup_gone || fail "the retry did not close"
# The retry tells what the failed run refused, as a run that saves does.
wait_for_screen '*3*recordscouldnottakethevalue*fitthefield:Twice*' 430 75 945 135 ||
  fail "the retry does not name Twice's refusals again: $screen_read"
[ "$(commits_since "$sent")" = "P2" ] || fail "the retry sent $(commits_since "$sent"), not b once"
until_done eval 'file_holds > /dev/null' || { file_holds; fail "the file after the retry"; }

# Killed while each request of the save waits at the stand-in: the file
# holds the recalculated plot marked for the service; the restart sends it.
all_sent() { file_holds > /dev/null; }
for path in cloud/update_data cloud/commit_data; do
  control /control/fault "{\"path\":\"$path\",\"mode\":\"hold\"}" > /dev/null || fail "fault $path"
  changed_plot=${stale%%:*}
  recalculate
  stale=
  until_done held || fail "$path: the save did not reach the held request"
  kill -KILL "$app_pid" 2> /dev/null
  wait "$app_pid" 2> /dev/null
  app_pid=
  file_holds "$changed_plot=U" || fail "$path: the killed save's file"
  control /control/release > /dev/null
  until_done hold_released || fail "$path: the stand-in still holds the request"
  [ "$path" = cloud/update_data ] && peer_width d 9
  app_start "$program"
  app_window
  cancel_media_question
  until_done all_sent || { file_holds; fail "$path: the restart did not send $changed_plot"; }
  until_done store_holds > /dev/null || { store_holds; fail "$path: the service after the restart"; }
  [ "$path" = cloud/commit_data ] || attributes
done
# Code past 32 bits: refused and kept, the rest stored and sent once.
code_holds() {
  py - "$dbf" "$plots" <<'PY'
import math, sys
from plots import dbf_rows, plots
rows = {r["Name"]: r["Code"] for r in dbf_rows(sys.argv[1]) if not r["_deleted"]}
want = {}
for name, width, _ in plots(sys.argv[2]):
    v = math.trunc(float(width) * 100000)
    want[name] = str(v) if -2**31 <= v < 2**31 else "7"
sys.exit(0 if rows == want else print("Code holds", rows, "not", want) or 1)
PY
}
attributes
sent=$(commits)
step "262,455,Code marked"
drag_left $tools
step "245,$tools,Calculate,window"
step "920,348,Recalculate,window"
until_done eval '[ "$(commits)" -gt "$sent" ]' || fail "Code's recalculation was not committed"
wait_for_screen '*3*recordscouldnottakethevalue*fitthefield:Code*' 430 75 945 135 ||
  fail "the card does not name Code's refusals: $screen_read"
until_done eval 'code_holds > /dev/null' || { code_holds; fail "the file's Code"; }
[ "$(commits_since "$sent")" = "P1,P2,P3,P4,P8,P9,P10,P11" ] ||
  fail "Code's recalculation sent $(commits_since "$sent")"
until_done eval 'file_holds > /dev/null' || { file_holds; fail "the file after Code's recalculation"; }
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 30 "$RAVOLIN_DATA_ROOT/rvCloudLog.txt" 2> /dev/null; }
app_stop
exit $status

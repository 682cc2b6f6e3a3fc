#!/usr/bin/env bash
# Compress of a DXF and a BNA layer in the running program, in a real X
# server: both files are rewritten whole from the table, and every ring
# comes back as the file gave it. The DXF holds closed polylines with and
# without a repeated first vertex, clockwise and counter-clockwise (ogrinfo
# reads the same lines from it before and after, and the polylines keep
# their vertex counts); the BNA holds polygons either way round, with and
# without their closing points (the same coordinate lines after).
# The drawing comes with three earlier generations. A first Compress with
# the drawing immutable (chattr +i; chmod does not stop root) fails for it,
# as the card's count says, and leaves the drawing and every generation byte
# for byte as they were, with nothing beside them; writable again, the
# retry moves each generation down once (sha256sum).
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide and a row 70 pixels high.
set -u
program=$1
source_dir=$2
source "$source_dir/tests/support/xvfb_common.sh"
needs ogrinfo

xvfb_start
mkdir -p "$RAVOLIN_DATA_ROOT"
project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
$python - "$project" <<'PY' || { echo "FAIL: the fixtures"; exit 1; }
import sys
folder = sys.argv[1]
rings = {
    "Repeated": [(0, 0), (0, 10), (10, 10), (10, 0), (0, 0)],
    "Plain": [(20, 0), (20, 10), (30, 10), (30, 0)],
    "Anticlockwise": [(40, 0), (50, 0), (50, 10), (40, 10)],
    "AnticlockwiseRepeated": [(60, 0), (70, 0), (70, 10), (60, 10), (60, 0)],
}
dxf = ["0", "SECTION", "2", "ENTITIES"]
for name, points in rings.items():
    dxf += ["0", "LWPOLYLINE", "8", name, "90", str(len(points)), "70", "1"]
    for x, y in points:
        dxf += ["10", str(x), "20", str(y)]
dxf += ["0", "ENDSEC", "0", "EOF"]
open(folder + "/rings.dxf", "w").write("\n".join(dxf) + "\n")
polygons = {
    "Clockwise": [(0, 0), (0, 10), (10, 10), (10, 0), (0, 0)],
    "Anticlockwise": [(20, 0), (30, 0), (30, 10), (20, 10), (20, 0)],
    "AnticlockwiseOpen": [(40, 0), (50, 0), (50, 10), (40, 10)],
}
with open(folder + "/polygons.bna", "w", newline="") as out:
    for name, points in polygons.items():
        out.write('"%s","given",%d\r\n' % (name, len(points)))
        for x, y in points:
            out.write("%d,%d\r\n" % (x, y))
PY
for n in 1 2 3; do printf 'rings generation %d\n' $n > "$project/rings.dxf.bk$n"; done
cp "$project/rings.dxf" "$scratch/rings.dxf"
cp "$project/polygons.bna" "$scratch/polygons.bna"

# The drawing and its generations by their digests, newest first.
generations() {
  (cd "$project" && sha256sum rings.dxf rings.dxf.bk1 rings.dxf.bk2 rings.dxf.bk3 2> /dev/null) \
    | cut -d' ' -f1 | tr '\n' ' '
}
# True once the generations are those of $1 moved down one step (and the
# commit's own record is gone).
moved_down() {
  set -- $1
  local now
  now=$(generations)
  [ "$(echo $now | cut -d' ' -f2-4)" = "$1 $2 $3" ] && [ ! -e "$project/rings.dxf.commit" ]
}
given_generations="$(sha256sum < "$scratch/rings.dxf" | cut -d' ' -f1) $(generations | cut -d' ' -f2-4)"

rvp="$project/SampleProject.rvp"
cat > "$rvp" <<'RVP'
Begin Project
	Name=Site
	Scale=2000
	East=35
	North=5
	Begin VectorDxf
		Name=Rings
		Source=rings.dxf
		Visible=1
	End VectorDxf
	Begin VectorBna
		Name=Polygons
		Source=polygons.bna
		Visible=1
	End VectorBna
End Project
RVP

# ogrinfo's layer and geometry lines of a drawing, one feature a line.
lines_of() {
  ogrinfo -ro -al -q "$1" 2> /dev/null | grep -E '^  (Layer \(String\)|LINESTRING|POLYGON)' \
    | paste -d' ' - - | sort
}
# The vertices of each polyline by its layer, as the drawing's groups give them.
vertices_of() {
  $python - "$1" <<'PY'
import sys
lines = [l.strip() for l in open(sys.argv[1], newline="").read().splitlines()]
pairs = list(zip(lines[0::2], lines[1::2]))
out, layer, kind = {}, None, None
for code, value in pairs:
    if code == "0":
        kind, layer = value, None
    elif kind == "LWPOLYLINE" and code == "8" and layer is None:
        layer = value
        out[layer] = []
    elif kind == "LWPOLYLINE" and layer is not None and code in ("10", "20"):
        out[layer].append(float(value))
for name in sorted(out):
    print(name, out[name])
PY
}
# The coordinate lines of each BNA record not voided, by its first label.
records_of() {
  $python - "$1" <<'PY'
import sys
lines = open(sys.argv[1], newline="").read().splitlines()
out, k = [], 0
while k < len(lines):
    head = lines[k]
    count = abs(int(head.rsplit(",", 1)[1]))
    if not head.startswith("*"):
        out.append(head.split('"')[1] + " " + " ".join(lines[k + 1:k + 1 + count]))
    k += 1 + count
print("\n".join(sorted(out)))
PY
}
given_lines=$(lines_of "$scratch/rings.dxf")
given_vertices=$(vertices_of "$scratch/rings.dxf")
given_records=$(records_of "$scratch/polygons.bna")
[ "$(echo "$given_lines" | wc -l)" = 4 ] || fail "ogrinfo reads $given_lines"

app_start "$program"
app_window
app_wait_settings
until_done window_still

row() { echo $((105 + 70 * $1)); }
tools=825
# Two drags scroll the selection's tool bar to its end, where Export,
# Compress, Merge and Upload are the four buttons in the panel.
tools_to_end() { drag_left $tools; drag_left $tools; }

# Compress of the layers in the rows given.
compress() {
  local r
  for r in "$@"; do step "258,$(row $r),row $r selected"; done
  tools_to_end
  step "105,$tools,Compress question,window"
  step "580,500,Compressed,window"
}
press_until_page 140 175 || fail "the menu's Layers"

# The drawing immutable: its save fails (the card tells why, after the
# count of no layer) and changes nothing of it.
on_exit "chattr -i '$project/rings.dxf' 2> /dev/null"
saved=$(generations)
listing=$(ls "$project")
chattr +i "$project/rings.dxf" || fail "chattr +i"
compress 0
wait_for_screen '*Filecannotbeopenedforsaving!*' 430 75 945 135 || fail "no card says why the drawing was not saved: $screen_read"
chattr -i "$project/rings.dxf"
[ "$(generations)" = "$saved" ] || fail "the failed save changed the generations: $(generations) from $saved"
[ "$(ls "$project")" = "$listing" ] || fail "the failed save left files behind: $(ls "$project")"

# Writable again: the retry, with the polygons.
compress 0 1
shot compressed

# A whole rewrite keeps the old file as a backup beside the new one.
rewritten() { moved_down "$given_generations" && [ -f "$project/polygons.bna.bk1" ]; }
until_done rewritten || fail "the files were not rewritten: $(generations) from $given_generations"
grep -q RAVOLIN "$project/rings.dxf" || fail "rings.dxf is not ours"
[ "$(lines_of "$project/rings.dxf")" = "$given_lines" ] \
  || fail "ogrinfo reads $(lines_of "$project/rings.dxf") against $given_lines"
[ "$(vertices_of "$project/rings.dxf")" = "$given_vertices" ] \
  || fail "the polylines hold $(vertices_of "$project/rings.dxf") against $given_vertices"
[ "$(records_of "$project/polygons.bna")" = "$given_records" ] \
  || fail "the polygons hold $(records_of "$project/polygons.bna") against $given_records"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

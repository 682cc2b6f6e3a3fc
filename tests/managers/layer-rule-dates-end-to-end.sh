#!/usr/bin/env bash
# Date fields recalculated from their rules in the running program (Xvfb):
# the layer Visits has two date fields whose rules give texts, Due the
# compact date "20261230" and Since the seconds python computes for the
# same day from 2000-01-01's 63113731200. Layers, the layer's Attributes
# page, both marked, Calculate and Recalculate: the DBF's bytes (python)
# hold 20261230 in both fields of every record, and the names as they were.
# Then the same layer as a MIF file whose logical column Flag holds T, F
# and two unknowns (empty in the MID), Due recalculated the same way: the
# MID holds 20261230 in every Due and Flag's cells as they were, never an
# unknown turned false.
# The window opens at its default size (1340x860): the left panel is 280
# pixels wide, rows 70 pixels high from 140, the tool bar's buttons at 825.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogr2ogr

project="$RAVOLIN_DATA_ROOT/SampleProject"
mkdir -p "$project"
{
  echo 'WKT,Name,Due,Since'
  for k in 1 2 3 4; do echo "\"POINT ($((547000 + 20 * k)) 5264300)\",v$k,2026-11-0$k,2025-0$k-15"; done
} > "$scratch/visits.csv"
echo '"WKT","String(10)","Date","Date"' > "$scratch/visits.csvt"
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32634 -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO \
  "$project/visits.shp" "$scratch/visits.csv" || { echo "FAIL: ogr2ogr"; exit 1; }
seconds=$($python -c 'import datetime; print(63113731200 + (datetime.date(2026, 12, 30) - datetime.date(2000, 1, 1)).days * 86400)')
field() {
  printf '\t\tBegin Field\n\t\t\tName=%s\n\t\t\tType=%s\n\t\t\tWidth=%s\n\t\t\tDecimals=0\n' "$1" "$2" "$3"
  [ -n "${4:-}" ] && printf '\t\t\t%s\n' "$4"
  printf '\t\tEnd Field\n'
}
# The project of one layer Visits: its kind (Shp, Mif), its source file,
# then its fields' lines on standard input.
project_file() {
  {
    printf 'Begin Project\n\tName=Visits\n\tScale=2000\n\tEast=547050\n\tNorth=5264300\n'
    printf '\tBegin Vector%s\n\t\tName=Visits\n\t\tSource=%s\n\t\tVisible=1\n\t\tEdit=1\n' "$1" "$2"
    cat
    printf '\tEnd Vector%s\n' "$1"
    sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp" | tr -d '\r'
    printf 'End Project\n'
  } > "$project/SampleProject.rvp"
}
{
  field Name String 10
  field Due Date 8 'Calculate="20261230"'
  field Since Date 8 "Calculate=\"$seconds\""
} | project_file Shp visits.shp
# Each record's Name, Due and Since as the DBF's bytes hold them.
cells() { $python "$(dirname "$xwd_py")/dbf_cells.py" "$project/visits.dbf" Name Due Since; }
[ "$(cells | tr '\n' ' ')" = "v1 20261101 20250115 v2 20261102 20250215 v3 20261103 20250315 v4 20261104 20250415 " ] ||
  fail "the layer before: $(cells | tr '\n' ' ')"

tools=825
# The program started on the project, the layer's Attributes page, the
# fields whose rows are given marked by their right-hand squares (the
# second row at 245, the third at 315), Calculate and Recalculate.
recalculate() {
  app_start "$program"
  app_window
  app_wait_settings
  until_done window_still
  press_until_page 140 175 || fail "Layers did not open"
  until_done window_still
  step "140,105,Visits panel"
  drag_left 105
  step "105,105,Attributes tab"
  for y in "$@"; do step "262,$y,field marked"; done
  drag_left $tools
  step "245,$tools,Calculate,window"
  step "920,348,Recalculate,window"
}

xvfb_start
recalculate 245 315
want="v1 20261230 20261230 v2 20261230 20261230 v3 20261230 20261230 v4 20261230 20261230 "
until_done eval '[ "$(cells | tr "\n" " ")" = "$want" ]' || fail "the saved layer holds $(cells | tr '\n' ' ')"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop

# The MIF layer: Flag's unknowns are empty cells of the MID.
{
  printf 'Version 300\nCharset "Neutral"\nDelimiter ","\n'
  printf 'CoordSys Earth Projection 8, 104, "m", 21, 0, 0.9996, 500000, 0\n'
  printf 'Columns 3\n  Name Char(10)\n  Due Date\n  Flag Logical\nData\n\n'
  for k in 1 2 3 4; do printf 'Point %d 5264300\n' $((547000 + 20 * k)); done
} > "$project/visits.mif"
printf '"v1",20261101,T\n"v2",20261102,\n"v3",20261103,F\n"v4",20261104,\n' > "$project/visits.mid"
{
  field Name String 10
  field Due Date 8 'Calculate="20261230"'
  field Flag Bool 1
} | project_file Mif visits.mif
# Each MID line's Name, Due and Flag, an empty cell as "-".
mid() { $python -c 'import csv, sys; [print(r[0], r[1].strip(), r[2].strip() or "-") for r in csv.reader(open(sys.argv[1]))]' "$project/visits.mid"; }
recalculate 245
want="v1 20261230 T v2 20261230 - v3 20261230 F v4 20261230 - "
until_done eval '[ "$(mid | tr "\n" " ")" = "$want" ]' || fail "the saved MID holds $(mid | tr '\n' ' ')"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

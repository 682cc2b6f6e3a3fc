# Sourced after xvfb_common.sh by the end-to-end scripts that run the program
# against the stand-in cloud service (fake_cloud_server.py) on the loopback
# address. Gives:
#   cloud_fake_start          starts the service ($fake, stopped at exit)
#   control PATH [DATA]       asks one of its control paths (DATA: the part "data")
#   held, hold_released       whether a request waits at a "hold" fault now;
#                             whether none does
#   commits, sent             how many data commits came; whether one did
#   cloud_sample_project [L]  the sample project as the cloud project P1 in
#                             $project: its layer Trees ($layer, id LT) with
#                             the system fields (ogr2ogr, every tree sent),
#                             each line of L added to the layer's block; the
#                             service holds the same project text
#   cloud_settings [LINES]    the data root's settings for anna on $fake, the
#                             project last open, each of LINES added; the
#                             window 1000x700, where the base unit is 70 px
#                             (with cloud_default_window set: its own size)
#   refresh_times, moved      the project's refresh stamps; whether they
#                             differ from those kept in $scratch/times.txt
needs ogrinfo ogr2ogr curl jq

cloud_fake_start() {
  $python "$source_dir/tests/support/fake_cloud_server.py" > "$scratch/port.txt" 2> "$scratch/fake.txt" &
  local pid=$!
  on_exit "kill $pid 2> /dev/null"
  until_done test -s "$scratch/port.txt" || { echo "FAIL: the fake service did not start"; exit 1; }
  fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
}

control() { curl -s -f "$fake$1" ${2:+-F "data=$2"}; }
held() { [ "$(control /control/held)" = "1" ]; }
hold_released() { [ "$(control /control/held)" = "0" ]; }
commits() { control /control/bodies | jq '[.[] | select(.path == "cloud/commit_data")] | length'; }
sent() { [ "$(commits)" -ge 1 ]; }

cloud_sample_project() {
  project="$RAVOLIN_DATA_ROOT/SampleProject"
  layer="$project/Trees.shp"
  sample_project "$project"
  rm "$project"/Trees.*
  ogr2ogr -f "ESRI Shapefile" "$layer" "$source_dir/Userdir/SampleProject/Trees.shp" -dialect sqlite \
    -sql "SELECT *, 'T' || rowid AS RVID, '' AS RVCREATE, '' AS RVTERM, 'O' AS RVACTION, 'anna' AS RVUSER,
          'anna' AS RVOWNER FROM Trees" || { echo "FAIL: ogr2ogr"; exit 1; }
  $python - "$project/SampleProject.rvp" "${1:-}" <<'PY'
import sys
path, extra = sys.argv[1], [l for l in sys.argv[2].split("\n") if l]
lines = open(path, encoding="utf-8-sig").read().replace("\r", "").split("\n")
out = []
in_trees = False
for k, line in enumerate(lines):
    if in_trees and line.strip() == "End VectorShp":
        # A cloud layer keeps the fields its block names: all of them, the
        # system fields with the rules the cloud preparation gives them.
        fields = [("Species", "String", 80, 0, ""), ("Height", "Real", 24, 15, ""),
                  ("RVID", "String", 80, 0, "GUID"), ("RVCREATE", "String", 80, 0, "Now"),
                  ("RVTERM", "String", 80, 0, ""), ("RVACTION", "String", 80, 0, "O"),
                  ("RVUSER", "String", 80, 0, "Username"), ("RVOWNER", "String", 80, 0, "Username")]
        for name, kind, width, decimals, default in fields:
            out += ["\t\tBegin Field", "\t\t\tName=" + name, "\t\t\tType=" + kind,
                    "\t\t\tWidth=%d" % width, "\t\t\tDecimals=%d" % decimals]
            if default:
                out += ["\t\t\tDefault=" + default, "\t\t\tHidden=1"]
            out += ["\t\tEnd Field"]
        in_trees = False
    out.append(line)
    if k == 0:
        out += ["\tID=P1", "\tLastRefreshTime=64000000000"]
    if line.strip() == "Name=Trees":
        out += ["\t\tID=LT", "\t\tLastRefreshTime=64000000000"] + ["\t\t" + l for l in extra]
        in_trees = True
open(path, "w", encoding="utf-8").write("\n".join(out))
PY
  jq -Rs '{id: "P1", name: "SampleProject", owner: "anna", text: .}' "$project/SampleProject.rvp" \
    > "$scratch/project.json"
  control /control/project_put "<$scratch/project.json" > /dev/null || { echo "FAIL: project seed"; exit 1; }
}

cloud_settings() {
  mkdir -p "$RAVOLIN_DATA_ROOT"
  [ -n "${cloud_default_window:-}" ] ||
    window_place 1000 700
  {
    printf 'Begin Settings\n\tCloud user name=anna\n\tCloudBaseUrl=%s/en/api/\n\tLastProject=%s\n' \
      "$fake" "$project/SampleProject.rvp"
    [ -n "${1:-}" ] && printf '%s\n' "$1" | sed 's/^/\t/'
    printf 'End\n'
  } > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
}

refresh_times() { grep "LastRefreshTime=" "$project/SampleProject.rvp" | tr -d '\r'; }
moved() { ! refresh_times | cmp -s - "$scratch/times.txt"; }

#!/usr/bin/env bash
# An antenna height of 0 that the user set survives restarts: the program
# runs three times over one data root, each run replaying the same walk of
# GGA fixes (120 m above the geoid, 40 m of geoid separation). The sample
# project names a text log of positions; each run's log, read back from the
# disk, must show the ground height 160 m, and the settings file the 0.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"

root="$RAVOLIN_DATA_ROOT"
project="$root/SampleProject"
sample_project "$project"
# The project's text log of positions goes to "heights.log" beside it.
$python - "$project/SampleProject.rvp" <<'PY'
import sys
path = sys.argv[1]
lines = open(path, encoding="utf-8").read().split("\n")
at = next(i for i, l in enumerate(lines) if l.strip().startswith("Name="))
lines.insert(at + 1, "\tParlagfu=heights")
open(path, "w", encoding="utf-8").write("\n".join(lines))
PY
$python "$(dirname "$xwd_py")/nmea_walk.py" "$root/rvNmeaLog.txt" 02137.5300 31.70 0.01
printf '\tGnssAntHeight=0\n\tGnssRodHeight=1.3\n\tLocationSource=1\n\tGnssAutoConnect=1\n\tComportNumber=16\n\tShowGnssLog=1\n' \
  > "$root/Ravolin.settings"

xvfb_start
for run in 1 2 3; do
  rm -f "$project/heights.log"
  app_start "$program"
  app_window
  # The first line after the header is the run's first logged fix.
  for _ in $(seq 160); do
    [ -f "$project/heights.log" ] && [ "$(grep -c . "$project/heights.log")" -ge 2 ] && break
    sleep 0.05
  done
  app_stop
  height=$(awk -F'\t' 'NR == 2 { print $4 }' "$project/heights.log" 2> /dev/null)
  saved=$(tr -d '\r' < "$root/Ravolin.settings" | awk -F= '$1 ~ /GnssAntHeight$/ { print $2 }')
  echo "run $run: height ${height:-none}, saved antenna height ${saved:-none}"
  [ "$height" = 160 ] || fail "run $run logged the height ${height:-nothing}, not 160"
  [ -n "$saved" ] && $python -c "import sys; sys.exit(float('$saved') != 0)" \
    || fail "run $run saved the antenna height ${saved:-nothing}, not 0"
done
exit $status

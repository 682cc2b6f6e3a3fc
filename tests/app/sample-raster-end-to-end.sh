#!/usr/bin/env bash
# The shipped sample project's GeoTIFF shows in the running program: in a
# real X server with a temporary data root, the window's screenshot holds
# the one plain colour of the raster's pond (120, 160, 200).
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start

app_start "$program"
app_window
# The project opens after the first frame; its layers draw on a later one.
for attempt in $(seq 30); do
  sleep 0.2
  xwd -id "$window" -silent > "$scratch/shot.xwd" 2> /dev/null || continue
  $python - "$scratch/shot.xwd" "$xwd_py" <<'PY' && exit 0
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, count
sys.exit(0 if count(load(sys.argv[1]), (120, 160, 200)) >= 50 else 1)
PY
done
echo "FAIL: the sample raster does not show"
tail -n 20 "$scratch/out.txt"
exit 1

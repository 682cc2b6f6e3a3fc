#!/usr/bin/env bash
# File sync in the running program. The sample project's "Trees" layer links
# to a remote folder served by python3 -m http.server: ogr2ogr-made copies of
# its files with fewer trees, and a "catalog.txt" written from stat. Cloud,
# File sync lists the layer's files that are newer there; "Select all" and
# "Synchronize files" download them (cmp), the reload question appears, and
# "Yes" reloads the map with the new layer drawn. Were the cloud sync
# question to follow the reload, it is answered "Yes" too. The catalogue of
# a second linked layer is held while the list is fetched: the window keeps
# drawing, and the list comes once it is let go.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs ogrinfo ogr2ogr
xvfb_start

# The project, as the program seeds it.
project="$RAVOLIN_DATA_ROOT/SampleProject"
sample_project "$project"
# The remote folder: the trees but the first, made a minute later.
remote=$scratch/remote
mkdir -p "$remote"
ogr2ogr -f "ESRI Shapefile" "$remote/Trees.shp" "$project/Trees.shp" -where "FID > 0" || fail "ogr2ogr"
touch -d "+1 hour" "$remote"/Trees.*
for f in "$remote"/Trees.*; do
  stat -c '%n %s %y' "$f" | sed "s|^$remote/||"
done > "$remote/catalog.txt"
# The web server serves the folder; the "Paths" layer's folder "held/"
# answers its (empty) catalogue only once /open was asked (/asked: "1" once
# it waits).
$python -u - "$remote" > "$scratch/http.txt" 2>&1 <<'PY' &
import functools, sys, threading
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
asked, opened = threading.Event(), threading.Event()
class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        if self.path in ("/open", "/asked") or self.path.startswith("/held/"):
            if self.path == "/open":
                opened.set()
            elif self.path != "/asked":
                asked.set()
                opened.wait()
            body = b"1" if self.path == "/asked" and asked.is_set() else b""
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()
server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
server.daemon_threads = True
print("port", server.server_address[1], flush=True)
server.serve_forever()
PY
http_pid=$!
on_exit "kill $http_pid 2> /dev/null"
until_done grep -q "port" "$scratch/http.txt" || fail "the web server did not start"
port=$(sed -n 's/^port \([0-9]*\).*/\1/p' "$scratch/http.txt" | head -n1)
sed -i "s|^\t\tSource=Trees.shp|\t\tSource=Trees.shp\n\t\tRemoteFolderLink=http://127.0.0.1:$port/|" "$project/SampleProject.rvp"
sed -i "s|^\t\tSource=Paths.shp|\t\tSource=Paths.shp\n\t\tRemoteFolderLink=http://127.0.0.1:$port/held/|" "$project/SampleProject.rvp"
[ "$(grep -c RemoteFolderLink "$project/SampleProject.rvp")" = 2 ] || fail "the links were not written"
web() { $python -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=30).read().decode())' "http://127.0.0.1:$port$1"; }

app_start "$program"
app_window
app_wait_settings
press_until_page 140 245 || fail "the Cloud entry did not open its page"
window_still
# The File sync tab: the layer's four files, newer on the web server. The
# catalogues are fetched off the interface thread: while one is held the
# window draws (the tab and its progress row), and once it is let go the
# list comes.
shot tabs
tap 175 105
until_done eval '[ "$(web /asked)" = 1 ]' || fail "the File sync tab asked for no catalogue"
# The page below the tab bar (a press only marks the tab itself).
drawn() {
  shot held
  $python - "$scratch/tabs.xwd" "$scratch/held.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load, pixel
a, b = load(sys.argv[1]), load(sys.argv[2])
sys.exit(not any(pixel(a, x, y) != pixel(b, x, y) for y in range(150, 600, 3) for x in range(0, 280, 3)))
PY
}
until_done drawn || fail "the window did not draw while the catalogue was held"
web /open > /dev/null
listed() { shot listed; ! cmp -s "$scratch/held.xwd" "$scratch/listed.xwd"; }
until_done listed || fail "no list came once the catalogue was let go"
# The first change may be the progress row going: the buttons are read.
wait_for_screen '*Selectall*' --invert 0 720 280 770 || fail "the File sync tab lists nothing to select: $screen_read"
window_still
shot before
tap 140 745
wait_for_screen '*Deselectall*' --invert 0 720 280 770 || fail "Select all did not tick the files: $screen_read"
act_and_wait "Synchronize files" tap 140 815
same() {
  local f
  for f in "$remote"/Trees.*; do cmp -s "$f" "$project/$(basename "$f")" || return 1; done
}
until_done same || fail "the layer's files were not downloaded"
# The reload question: "4 files downloaded", OK in the left half of the
# pop-up in the middle of the window.
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
dimmed() {
  shot question
  $python - "$scratch/before.xwd" "$scratch/question.xwd" "$xwd_py" $((w / 2 + 250)) $((h / 2 + 200)) <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load, pixel
x, y = int(sys.argv[4]), int(sys.argv[5])
a = pixel(load(sys.argv[1]), x, y)
b = pixel(load(sys.argv[2]), x, y)
sys.exit(0 if sum(b) < sum(a) - 60 else 1)
PY
}
until_done dimmed || fail "no reload question"
act_and_wait "OK of the reload question" tap $((w / 2 - 90)) $((h / 2 + 30))
window_still
# The map drawn again from the new files: the first tree is gone.
shot after
$python - "$scratch/before.xwd" "$scratch/after.xwd" "$xwd_py" <<'PY' || fail "the map did not change after the reload"
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
from xwd import load
w, h, line, a = load(sys.argv[1])
_, _, _, b = load(sys.argv[2])
differ = sum(a[y * line + x * 4:y * line + x * 4 + 3] != b[y * line + x * 4:y * line + x * 4 + 3]
             for y in range(h // 8, h * 7 // 8, 2) for x in range(w // 4, w * 7 // 8, 2))
sys.exit(0 if differ > 20 else 1)
PY
[ "$(ogrinfo -ro -so -al "$project/Trees.shp" | sed -n 's/^Feature Count: //p')" = \
  "$(ogrinfo -ro -so -al "$remote/Trees.shp" | sed -n 's/^Feature Count: //p')" ] || fail "the layer file read back differs"
exit $status

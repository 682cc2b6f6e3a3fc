#!/usr/bin/env bash
# A custom XYZ tile layer in the running program: a project whose only layer
# is an XYZ layer of a loopback tile server, over the sample project's area.
# The first render asks for the view's tiles in the background; once they
# arrive the window shows the tiles' one colour (30, 140, 60), the server saw
# z/x/y requests and the tiles sit in the cache under "Background/".
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"

tiles="$scratch/tiles"
mkdir -p "$tiles"
# Every z/x/y answers one plain 256 x 256 PNG; anything else is a 404.
$python - "$tiles" > /dev/null 2>&1 <<'PY' &
import http.server, os, re, struct, sys, zlib
d = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes((30, 140, 60)) * 256 for _ in range(256))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(d + "/requests.log", "a") as log:
            log.write(self.path + "\n")
        ok = re.fullmatch(r"/tiles/\d+/\d+/\d+\.png", self.path)
        self.send_response(200 if ok else 404)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(png) if ok else 0))
        self.end_headers()
        if ok:
            self.wfile.write(png)
    def log_message(self, *a):
        pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
with open(d + "/port.tmp", "w") as f:
    f.write(str(s.server_port))
os.rename(d + "/port.tmp", d + "/port")
s.serve_forever()
PY
server_pid=$!
on_exit 'kill $server_pid 2> /dev/null'
until_done eval '[ -s "$tiles/port" ]' || true
port=$(head -n1 "$tiles/port" 2> /dev/null)
[ -n "$port" ] || { echo "FAIL: no tile server"; exit 1; }

mkdir -p "$scratch/project"
{
  printf 'Begin Project\r\n\tName=TmsProject\r\n\tScale=5000\r\n\tEast=547081.4\r\n\tNorth=5264286.7\r\n'
  printf '\tBegin RasterTMS\r\n\t\tName=Tiles\r\n\t\tVisible=1\r\n\t\tServerType=XYZTMS\r\n\t\tTileFormat=PNG\r\n'
  # The address as a saved layer keeps it: host, port and path with the
  # places of z (@4), x (@2), y (@3) and the extension (@5).
  printf '\t\tServerName=Loopback\r\n\t\tTMSURL=http://127.0.0.1:%s/tiles/${z}/${x}/${y}.png\r\n' "$port"
  printf '\t\tSecureConn=0\r\n\t\tDomain=127.0.0.1\r\n\t\tPort=%s\r\n\t\tURI=/tiles/@4/@2/@3.@5\r\n' "$port"
  printf '\tEnd RasterTMS\r\n'
  sed -n '/Begin Projection/,/End Projection/p' "$source_dir/Userdir/SampleProject/SampleProject.rvp"
  printf 'End Project\r\n'
} > "$scratch/project/TmsProject.rvp"

xvfb_start
app_start "$program" "$scratch/project/TmsProject.rvp"
app_window
for attempt in $(seq 40); do
  sleep 0.2
  shot map
  $python - "$scratch/map.xwd" "$(dirname "$xwd_py")" <<'PY' && break
import sys; sys.path.insert(0, sys.argv[2])
from xwd import load, count
sys.exit(0 if count(load(sys.argv[1]), (30, 140, 60)) >= 20000 else 1)
PY
  [ "$attempt" = 40 ] && { fail "the tiles do not show"; tail -n 20 "$scratch/out.txt"; }
done
grep -Eq "^/tiles/[0-9]+/[0-9]+/[0-9]+\.png$" "$tiles/requests.log" 2> /dev/null \
  || { fail "no tile request"; cat "$tiles/requests.log" 2> /dev/null; }
[ -n "$(find "$RAVOLIN_DATA_ROOT/Background" -name '*.png' 2> /dev/null | head -n1)" ] \
  || fail "no tile in the cache under Background/"
exit $status

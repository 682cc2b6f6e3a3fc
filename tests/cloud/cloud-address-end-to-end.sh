#!/usr/bin/env bash
# A cloud address that hides its real host behind a user name is refused
# before any request. The settings name "http://localhost:1@127.0.0.2:P/":
# a check that reads "localhost" would let libcurl connect to 127.0.0.2 and
# send it the user name and the password digest in clear. A listener there
# records every byte it receives: the program starts, refreshes its cloud
# project, logs the address as refused, and the listener gets nothing.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start

$python - "$scratch/caught.bin" > "$scratch/port.txt" <<'PY' &
import socket, sys, threading
server = socket.socket()
server.bind(("127.0.0.2", 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
def take(conn):
    with conn:
        conn.settimeout(5)
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                with open(sys.argv[1], "ab") as f:
                    f.write(data)
        except OSError:
            pass
while True:
    conn, _ = server.accept()
    with open(sys.argv[1], "ab") as f:
        f.write(b"[connection]\n")
    threading.Thread(target=take, args=(conn,), daemon=True).start()
PY
listener=$!
on_exit "kill $listener 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the listener did not start"; exit 1; }
port=$(head -n1 "$scratch/port.txt")

project="$RAVOLIN_DATA_ROOT/SampleProject"
sample_project "$project"
# A cloud project: the start-up refresh asks the service.
sed -i '1a\\tID=P1\n\tLastRefreshTime=64000000000' "$project/SampleProject.rvp"
window_place 1000 700
printf 'Begin Settings\n\tCloud user name=anna\n\tCloud password=5F4DCC3B5AA765D6\n\tCloudBaseUrl=http://localhost:1@127.0.0.2:%s/en/api/\n\tLastProject=%s\nEnd\n' \
  "$port" "$project/SampleProject.rvp" > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
app_start "$program"
app_window
wait_for_text "$RAVOLIN_DATA_ROOT/rvCloudLog.txt" "AddressRefused" || { fail "the address was not refused"; ls "$RAVOLIN_DATA_ROOT"; tail -n 20 "$RAVOLIN_DATA_ROOT"/rv*.txt; }
[ -e "$scratch/caught.bin" ] && fail "the listener behind the user name received: $(head -c 300 "$scratch/caught.bin")"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

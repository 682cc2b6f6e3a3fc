#!/usr/bin/env bash
# A file transfer killed in the middle goes on after a restart. The stand-in
# relay holds a file of two chunks (1 MiB and 100 bytes, base64) and the end
# mark from anna for eva. Eva, in the running program, takes it: Cloud, Send
# (which reads the company's users), the tab bar scrolled to Receive, anna,
# the confirm mark of the folder selector. The service holds her request for
# the second chunk and the program is killed (SIGKILL): her work folder holds
# no part of the file. After a restart the same steps take the rest: the
# file arrives whole (sha256sum) and once, and the relay is empty.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/../support/cloud_common.sh"
needs base64 sha256sum
xvfb_start
cloud_fake_start
control /control/users '{"rows":[[11,"anna"],[12,"eva"]]}' > /dev/null

head -c $((1048576 + 100)) /dev/urandom > "$scratch/survey.bin"
$python - "$scratch/survey.bin" > "$scratch/relay.json" <<'PY'
import base64, json, sys
data = open(sys.argv[1], "rb").read()
first, rest = data[:1048576], data[1048576:]
chunks = [{"status": 0, "relativePath": "survey.bin", "size": len(data), "transmittedSize": len(first),
           "data": base64.b64encode(first).decode()},
          {"status": 2, "transmittedSize": len(data), "data": base64.b64encode(rest).decode()},
          {"status": 3}]
print(json.dumps({"sender": 11, "receiver": 12, "chunks": chunks}))
PY
control /control/relay_put "<$scratch/relay.json" > /dev/null || { echo "FAIL: relay seed"; exit 1; }

inbox="$RAVOLIN_DATA_ROOT/Inbox"
mkdir -p "$inbox"
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"
printf 'Begin Settings\n\tCloud user name=eva\n\tCloud password=DIGEST\n\tCloudBaseUrl=%s/en/api/\n\tWorkDir=%s/\nEnd\n' \
  "$fake" "$inbox" > "$settings"
drag_tabs() {
  xdotool mousemove --window "$window" 270 105 mousedown 1
  for x in 250 230 210 190 170 150 130 110 90 70 50; do
    sleep 0.03
    xdotool mousemove --window "$window" $x 105
  done
  xdotool mouseup 1
}
# Starts the program and takes the file from anna.
receive() {
  app_start "$program"
  app_window
  until_done sh -c "[ \$(grep -c . '$settings' 2> /dev/null || echo 0) -gt 9 ]" || fail "the start-up wrote no settings"
  press_until_page 140 245 || fail "the Cloud entry did not open its page"
  window_still
  act_and_wait "the Send tab" tap 245 105
  window_still
  act_and_wait "the tab bar scrolled" drag_tabs
  window_still
  act_and_wait "the Receive tab" tap 245 105
  window_still
  act_and_wait "anna" tap 140 245
  window_still
  # The transfer starts at once; the window may change only at its end.
  tap 252 25
}
control /control/fault '{"path":"cloud/receive_file","mode":"hold","skip":2}' > /dev/null
receive
until_done held || fail "the request for the second chunk was not reached"
kill -KILL "$app_pid" 2> /dev/null
wait "$app_pid" 2> /dev/null
app_pid=
control /control/release > /dev/null
[ -z "$(ls -A "$inbox")" ] || fail "the killed transfer left in the work folder: $(ls -A "$inbox")"

receive
until_done test -f "$inbox/survey.bin" || fail "the file did not arrive after the restart: $(ls -A "$inbox")"
[ "$(sha256sum < "$inbox/survey.bin")" = "$(sha256sum < "$scratch/survey.bin")" ] \
  || fail "the received file differs from the sent one"
[ "$(ls -A "$inbox")" = "survey.bin" ] || fail "more than the file in the work folder: $(ls -A "$inbox")"
until_done sh -c "curl -s '$fake/control/relay' | jq -e '.[\"11-12\"] == 0' > /dev/null" \
  || fail "the relay still holds chunks: $(control /control/relay)"
app_stop
exit $status

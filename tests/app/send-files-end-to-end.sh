#!/usr/bin/env bash
# Sending files in the running program through the fake service's relay:
# Cloud, Send lists the company's users, eva opens the selector in the work
# folder, the file ticked and confirmed goes as base64 chunks of at most
# 1 MiB; the chunks the relay holds, decoded by coreutils base64, give the
# file again (sha256sum). Then eva, in a data root of her own, scrolls the
# tab bar to Receive, picks anna and takes the file into her work folder
# (sha256sum again). A folder picked by its box in the selector takes one
# transfer, the confirm pressed after it none more.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs curl jq base64 sha256sum
xvfb_start
$python "$source_dir/tests/support/fake_cloud_server.py" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || fail "the fake service did not start"
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() { curl -s -f "$fake$1" ${2:+-F "data=$2"}; }
control /control/users '{"rows":[[11,"anna"],[12,"eva"]]}' > /dev/null

outbox="$RAVOLIN_DATA_ROOT/Outbox"
mkdir -p "$outbox"
head -c 2500000 /dev/urandom > "$outbox/survey.bin"
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"
printf 'Begin Settings\n\tCloud user name=anna\n\tCloud password=DIGEST\n\tCloudBaseUrl=%s/en/api/\n\tWorkDir=%s/\nEnd\n' \
  "$fake" "$outbox" > "$settings"
app_start "$program"
app_window
until_done sh -c "[ \$(grep -c . '$settings' 2> /dev/null || echo 0) -gt 9 ]" || fail "the start-up wrote no settings"
press_until_page 140 245 || fail "the Cloud entry did not open its page"
window_still
# Send: the message input, the Addressee header, then anna and eva.
act_and_wait "the Send tab" tap 245 105
window_still
act_and_wait "eva" tap 140 385
window_still
# The selector in the work folder: the file's row, then the confirm mark.
act_and_wait "the file ticked" tap 255 165
act_and_wait "confirmed" tap 252 25
# Three chunks (1 MiB, 1 MiB, the rest) and the end mark wait for eva.
until_done sh -c "curl -s '$fake/control/relay' | jq -e '.[\"11-12\"] == 4' > /dev/null" \
  || fail "the file did not reach the relay: $(control /control/relay)"
control /control/bodies > "$scratch/bodies.json"
jq -r '.[] | select(.path == "cloud/send_file") | .body | fromjson | select(.mode != 3) | .data' \
  "$scratch/bodies.json" | while read -r chunk; do printf '%s' "$chunk" | base64 -d; done > "$scratch/relayed.bin"
[ "$(sha256sum < "$scratch/relayed.bin")" = "$(sha256sum < "$outbox/survey.bin")" ] \
  || fail "the relayed chunks differ from the file"
[ "$(jq -r '[.[] | select(.path == "cloud/send_file") | .body | fromjson | .mode | tostring] | join(" ")' \
  "$scratch/bodies.json")" = "0 2 2 3" ] || fail "the chunk modes"
app_stop

# Eva receives in another data root.
export RAVOLIN_DATA_ROOT="$scratch/root-eva"
inbox="$RAVOLIN_DATA_ROOT/Inbox"
mkdir -p "$inbox/Sub"
settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"
printf 'Begin Settings\n\tCloud user name=eva\n\tCloud password=DIGEST\n\tCloudBaseUrl=%s/en/api/\n\tWorkDir=%s/\nEnd\n' \
  "$fake" "$inbox" > "$settings"
app_start "$program"
app_window
until_done sh -c "[ \$(grep -c . '$settings' 2> /dev/null || echo 0) -gt 9 ]" || fail "the start-up wrote no settings"
press_until_page 140 245 || fail "the Cloud entry did not open its page"
window_still
# The Send tab reads the company's users, which Receive lists too.
act_and_wait "the Send tab" tap 245 105
window_still
# The tab bar scrolls: dragged to its end, the Receive tab shows.
drag_tabs() {
  xdotool mousemove --window "$window" 270 105 mousedown 1
  for x in 250 230 210 190 170 150 130 110 90 70 50; do
    sleep 0.03
    xdotool mousemove --window "$window" $x 105
  done
  xdotool mouseup 1
}
act_and_wait "the tab bar scrolled" drag_tabs
window_still
act_and_wait "the Receive tab" tap 245 105
window_still
act_and_wait "anna" tap 140 245
window_still
# The selector in folder mode, in the work folder: confirmed as it opens.
act_and_wait "confirmed" tap 252 25
until_done test -f "$inbox/survey.bin" || fail "the file did not arrive: $(ls -A "$inbox")"
[ "$(sha256sum < "$inbox/survey.bin")" = "$(sha256sum < "$outbox/survey.bin")" ] \
  || fail "the received file differs from the sent one"
[ "$(ls -A "$inbox" | grep -vx Sub)" = "survey.bin" ] || fail "more than the file in the inbox: $(ls -A "$inbox")"
until_done sh -c "curl -s '$fake/control/relay' | jq -e '.[\"11-12\"] == 0' > /dev/null" \
  || fail "the relay still holds chunks: $(control /control/relay)"

# Into a folder picked by its box: one tap, one transfer, also when the
# confirm mark is pressed after it. The relay holds one small file; a fresh
# selector (closed, anna again) lists the folder as its first row.
control /control/relay_put '{"sender":11,"receiver":12,"chunks":[{"status":0,"relativePath":"again.txt","size":5,"transmittedSize":5,"data":"aGVsbG8="},{"status":3}]}' > /dev/null \
  || fail "relay seed"
starts() { control /control/bodies | jq '[.[] | select(.path == "cloud/receive_file") | .body | fromjson | select(.mode == 0)] | length'; }
before=$(starts)
window_still
act_and_wait "the selector closed" tap 25 25
window_still
act_and_wait "anna again" tap 140 245
window_still
# The same message card may answer it: the wait is for the file.
xdotool mousemove --window "$window" 255 165 click 1
until_done test -f "$inbox/Sub/again.txt" || fail "the file did not arrive in the folder: $(ls -AR "$inbox")"
window_still
act_and_wait "the confirm after the box" tap 252 25
window_still
[ "$(cat "$inbox/Sub/again.txt" 2> /dev/null)" = "hello" ] || fail "the file in the folder"
[ $(( $(starts) - before )) -eq 1 ] || fail "$(( $(starts) - before )) transfers for one pick"
exit $status

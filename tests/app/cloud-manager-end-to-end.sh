#!/usr/bin/env bash
# The cloud manager in the running program against the fake cloud service on
# the loopback address. The menu's "Cloud" opens it; the user name and the
# password are typed with real keys: a changed name empties the password and
# writes the settings file, the password is kept only as its sealed digest.
# The storage tab, its project list held a while by the service (the window
# draws meanwhile), lists the user's own project under the quota line; the
# project is compressed, a user's right is toggled and sent, and the project
# is deleted after its confirmation. Then, with the login check on, a wrong
# password at start is refused and the right one passes.
# The window opens at its default size (1340x860), where a row is 70 pixels.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs curl jq
xvfb_start

$python "$source_dir/tests/support/fake_cloud_server.py" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the fake service did not start"; exit 1; }
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
control() { curl -s -f "$fake$1" ${2:+-F "data=$2"}; }
control /control/project_put '{"id":"P1","name":"Forest","owner":"anna","text":"x"}' > /dev/null
control /control/project_put '{"id":"P2","name":"Lake","owner":"bob","text":"x"}' > /dev/null
control /control/users '{"rows":[[11,"anna"],[12,"eva"],[13,"ola"]]}' > /dev/null
control /control/rights '{"rows":[["P1",11,"anna","OWNER"],["P1",12,"eva",""],["P1",13,"ola","USER"]]}' > /dev/null
control /control/quota '{"value":12345678.002}' > /dev/null

settings="$RAVOLIN_DATA_ROOT/Ravolin.settings"
mkdir -p "$RAVOLIN_DATA_ROOT"
printf 'Begin Settings\n\tCloud user name=anna\n\tCloud password=%s\n\tCloudBaseUrl=%s/en/api/\nEnd\n' \
  "OLDDIGEST" "$fake" > "$settings"
app_start "$program"
app_window
# The settings file is rewritten once the start-up is through.
until_done sh -c "[ \$(grep -c . '$settings' 2> /dev/null || echo 0) -gt 9 ]" || fail "the start-up wrote no settings"
window_still

keys() { xdotool key --window "$window" --delay 60 "$@"; }
typed() { xdotool type --window "$window" --delay 80 "$1"; }
paths() { control /control/bodies | jq -r '.[] | .path'; }

act_and_wait "the Cloud entry" tap 140 245
# The user name, typed again unchanged: the password goes, the file is written.
rm -f "$settings"
act_and_wait "the user editor" tap 140 175
keys BackSpace BackSpace BackSpace BackSpace
typed "anna"
keys Return
until_done test -f "$settings" || fail "the user name change wrote no settings file"
grep -q "Cloud user name=anna" "$settings" || fail "the user name"
grep -q "OLDDIGEST" "$settings" && fail "the old password survived the user name change"
# The password: its digest only, sealed.
act_and_wait "the password editor" tap 140 245
typed "Secret-42"
keys Return
window_still

# Storage: the own project under the quota line. The service holds the
# project list: the window draws the page meanwhile (below the tab bar, as a
# press only marks the tab), and the list comes once the fake lets go.
control /control/fault '{"path":"cloud/get_projects","mode":"hold"}' > /dev/null || fail "fault get_projects"
shot tabs
tap 105 105
until_done eval '[ "$(control /control/held)" = 1 ]' || fail "the storage tab asked for no projects"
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
until_done drawn || fail "the window did not draw while the project list was held"
control /control/release > /dev/null
until_done eval '[ "$(paths | grep -c "^cloud/get_cloud_quota$")" = 1 ]' || fail "the quota was not asked"
window_still
[ "$(paths | grep -c '^cloud/get_cloud_quota$')" = "1" ] || fail "the quota was not asked"
digest=$($python -c 'import hashlib; print(hashlib.md5(b"Secret-42Quarndel Bvo.").hexdigest().upper())')
control /control/bodies | jq -r '.[] | select(.path == "cloud/get_projects") | .body | fromjson | .password' \
  | grep -qx "$digest" || fail "the request did not carry the password's digest"

# The project's management: compress, rights, delete.
act_and_wait "the project" tap 140 245
act_and_wait "compress" tap 140 825
cleaned() { [ "$(control /control/cleaned)" = '["P1"]' ]; }
until_done cleaned || fail "the project was not compressed"
act_and_wait "rights" tap 45 825
window_still
act_and_wait "eva's right" tap 140 105
act_and_wait "set the rights" tap 140 825
until_done sh -c "curl -s '$fake/control/rights' | jq -e '.[] | select(.[1] == 12) | .[3] == \"USER\"' > /dev/null" \
  || fail "eva's right did not reach the service"
control /control/bodies | jq -c '[.[] | select(.path == "cloud/set_project_rights") | .body | fromjson | .data]' \
  > "$scratch/set.json"
[ "$(jq -c '.[0]' "$scratch/set.json")" = '[["P1",11,"OWNER"],["P1",12,"USER"],["P1",13,"USER"]]' ] \
  || fail "the rights rows: $(cat "$scratch/set.json")"
act_and_wait "delete" tap 235 825
act_and_wait "the deletion confirmed" tap 530 430
until_done sh -c "curl -s '$fake/control/project?project=P1' | jq -e '. == {}' > /dev/null" \
  || fail "the project was not deleted"

# Closing the manager writes the settings: the digest sealed, never in clear.
act_and_wait "the management panel closed" tap 60 25
window_still
rm -f "$settings"
act_and_wait "the cloud manager closed" tap 60 25
until_done test -f "$settings" || fail "closing the manager wrote no settings"
app_stop
grep -q "Cloud password=." "$settings" 2> /dev/null || fail "no password in the settings"
for f in "$RAVOLIN_DATA_ROOT"/*; do
  [ -f "$f" ] || continue
  grep -q "Secret-42" "$f" && fail "the typed password is in $(basename "$f")"
  grep -qi "$digest" "$f" && fail "the digest is in clear in $(basename "$f")"
done

# The login check at start: a wrong password is refused, the right one passes.
sed -i 's/VerifyLoginStartUp=0/VerifyLoginStartUp=1/' "$settings"
grep -q "VerifyLoginStartUp=1" "$settings" || fail "the login check could not be turned on"
app_start "$program"
app_window
# The login pop-up: its password row is white where the map was.
white_at() {
  xwd -id "$window" -silent > "$scratch/look.xwd" 2> /dev/null
  $python -c "import sys; sys.path.insert(0, '$(dirname "$xwd_py")'); import xwd
img = xwd.load('$scratch/look.xwd'); sys.exit(0 if xwd.pixel(img, $1, $2) == (255, 255, 255) else 1)"
}
until_done white_at 700 440 || fail "no login pop-up at start"
window_still
act_and_wait "the login password editor" tap 700 430
typed "secret-42"
keys Return
window_still
shot refused
card() { $python "$(dirname "$xwd_py")/warning_card.py" "$scratch/$1.xwd"; }
case "$(card refused)" in card*) ;; *) fail "no warning for a wrong password" ;; esac
white_at 700 440 || fail "the login pop-up went after a wrong password"
# The warning card goes with a click; the right password closes the pop-up.
act_and_wait "the warning away" tap 670 120
act_and_wait "the login password editor again" tap 700 430
typed "Secret-42"
keys Return
gone() { ! white_at 700 440; }
until_done gone || fail "the right password did not pass the login check"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The version check and the installer download in the running program,
# against a loopback HTTPS update site with a test CA (openssl). At start the
# site announces a newer version: the update pop-up opens with "Update now".
# That starts the installer download from the site's slow "/drip/" mode; a
# press on the stop mark of the download's progress entry stops it, and
# nothing of it is left in "SoftwareUpdate/": no installer, no ".tmp", no
# ".sig". A crash log left by an earlier run is posted at start and deleted
# once the site answered "1"; one full of zeros is said on a card with its
# byte, kept and not sent. A change log with a control character in its
# notes is said with its line and byte, and no pop-up opens; fetched again
# from the software panel's "Update Needed", one with a 0 byte is said the
# same way. Last, the map API key check against the site, held, stopped and
# released.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
needs openssl
xvfb_start

# A test authority and the site's certificate for 127.0.0.1.
certs=$scratch/certs
mkdir -p "$certs"
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$certs/ext"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$certs/ca.key" \
  -out "$certs/ca.pem" -days 2 -subj "/CN=Ravolin Test CA" > /dev/null 2>&1 &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$certs/site.key" \
    -out "$certs/site.csr" -subj "/CN=loopback" > /dev/null 2>&1 &&
  openssl x509 -req -in "$certs/site.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial \
    -out "$certs/site.pem" -days 2 -extfile "$certs/ext" > /dev/null 2>&1 || { echo "FAIL: openssl"; exit 1; }

# The site: a version far ahead, its change log, an installer that drips for
# minutes, and the crash-report service.
site=$scratch/site
mkdir -p "$site/php" "$site/downloads/documents" "$site/update/ravolin" "$site/hu/api"
printf 'showVolinVersion({"version":"v1.99.12.31"})' > "$site/php/get_volin_version.php"
printf 'v1.99.12.31\n2099-12-31\nFaster everything\n\nold notes\n' > "$site/downloads/documents/ravolin_changelog_en.txt"
head -c 4000000 /dev/urandom > "$site/update/ravolin/RavolinSetup.exe"
printf '1' > "$site/hu/api/crash_report"
$python "$(dirname "$0")/update_site_server.py" --cert "$certs/site.pem" --key "$certs/site.key" --root "$site" \
  > "$scratch/port.txt" &
site_pid=$!
on_exit "kill $site_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || fail "the site did not start"
port=$(head -n1 "$scratch/port.txt")

mkdir -p "$RAVOLIN_DATA_ROOT"
printf 'Begin Settings\n\tUpdateSiteUrl=https://127.0.0.1:%s/drip/\n\tLangEnum=1\nEnd\n' "$port" \
  > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
printf 'Ravolin\nan earlier run\nMainThread\n' > "$RAVOLIN_DATA_ROOT/crash.log"
export RAVOLIN_CA_FILE=$certs/ca.pem
export RAVOLIN_CRASH_REPORT_URL=https://127.0.0.1:$port/hu/api/crash_report
export RAVOLIN_MAP_KEY_CHECK_URL=https://127.0.0.1:$port/hold

app_start "$program"
app_window

# The crash log of the earlier run: posted whole, then deleted.
until_done test -f "$site/hu/api/crash_report.posted.1" || fail "the crash log was not posted"
cmp -s "$site/hu/api/crash_report.posted.1" <(printf 'Ravolin\nan earlier run\nMainThread\n') ||
  fail "the posted crash log differs"
until_done test ! -e "$RAVOLIN_DATA_ROOT/crash.log" || fail "the crash log was kept"

# Pixel colours of the window, "r,g,b" each, at the points given as x,y.
colours() {
  xwd -id "$window" -silent > "$scratch/look.xwd" 2> /dev/null || return 1
  $python - "$scratch/look.xwd" "$xwd_py" "$@" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
print(" ".join("%d,%d,%d" % pixel(img, *map(int, p.split(","))) for p in sys.argv[3:]))
PY
}
read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
cx=$((w / 2)); cy=$((h / 2))
# The pop-up is 8 x 6 units in the middle: its white head over "What is
# new?" and "Update now", green rows of one unit each.
popup_open() { [ "$(colours $((cx - 270)),$((cy - 200)) $cx,$((cy + 35)))" = "255,255,255 36,72,36" ]; }
until_done popup_open || fail "the update pop-up did not open"

# "Update now": the installer drips in.
updates=$RAVOLIN_DATA_ROOT/SoftwareUpdate
xdotool mousemove --window "$window" $cx $((cy + 35)) click 1
until_done test -s "$updates/RavolinSetup.exe.tmp" || fail "the installer download did not start"

mark=$(stop_mark)
[ -n "$mark" ] || fail "no stop mark beside the download"
until_done press_stop || fail "the stop mark took no press"
# Stopped: nothing of the download stays, the installer's ".tmp" included.
left() { [ -z "$(ls -A "$updates" 2> /dev/null)" ]; }
until_done left || fail "the stopped download left: $(ls -A "$updates")"
window_still
left || fail "a file came back after the stop: $(ls -A "$updates")"
[ -e "$updates/RavolinSetup.exe" ] && fail "an installer was kept"

# A crash log that a crash cut into zeros while it was written: the next
# start says the file and the byte, sends nothing and keeps it as it was.
app_stop
printf 'showVolinVersion({"version":"v1.00.01.01"})' > "$site/php/get_volin_version.php"
printf 'Ravolin\nan earlier run\n' > "$scratch/crash.log"
head -c 4096 /dev/zero >> "$scratch/crash.log"
cp "$scratch/crash.log" "$RAVOLIN_DATA_ROOT/crash.log"
zero=$($python -c 'import sys; print(open(sys.argv[1], "rb").read().index(b"\0"))' "$scratch/crash.log")
app_start "$program"
app_window
card_text() { shot "$1" && $python "$(dirname "$xwd_py")/screen_text.py" "$scratch/$1.xwd" 430 75 945 135 | tr -d ' \n'; }
# The whole sentence is waited for: one stray read is looked at again.
until_done eval 'text=$(card_text crash-card); case "$text" in *Fileisdamaged*crash*log,byte${zero}is0,notsent*) true ;; *) false ;; esac' \
  || fail "no card names the damaged crash log and its byte $zero: $text"
cmp -s "$RAVOLIN_DATA_ROOT/crash.log" "$scratch/crash.log" || fail "the damaged crash log was changed"
[ -e "$site/hu/api/crash_report.posted.2" ] && fail "the damaged crash log was sent"

# A newer version whose change log holds a terminal escape in its notes: the
# card names the fetched log, its line and byte, and no pop-up shows notes
# from it.
app_stop
rm -f "$RAVOLIN_DATA_ROOT/crash.log"
printf 'showVolinVersion({"version":"v1.99.12.31"})' > "$site/php/get_volin_version.php"
printf 'v1.99.12.31\n2099-12-31\nFaster \033[2J everything\n\nold notes\n' > "$site/downloads/documents/ravolin_changelog_en.txt"
bad=$($python -c 'import sys; print(open(sys.argv[1], "rb").read().index(b"\x1b"))' "$site/downloads/documents/ravolin_changelog_en.txt")
app_start "$program"
app_window
until_done eval 'text=$(card_text log-card); case "$text" in *Fileisdamaged*changelog*,line3,byte${bad}isnotext*) true ;; *) false ;; esac' \
  || fail "no card names the damaged change log, its line 3 and byte $bad: $text"
popup_open && fail "the update pop-up opened with the damaged change log"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"

# "Update Needed" of the software panel's Application page fetches the log
# again: one with a 0 byte in its notes is said with its line and byte too,
# and no pop-up opens with the notes before it.
printf 'v1.99.12.31\n2099-12-31\nFaster\nSmal\0ler\n\nold notes\n' > "$site/downloads/documents/ravolin_changelog_en.txt"
bad=$($python -c 'import sys; print(open(sys.argv[1], "rb").read().index(b"\0"))' "$site/downloads/documents/ravolin_changelog_en.txt")
screen_text="$(dirname "$xwd_py")/screen_text.py"
# Presses the left panel's row named $1 until the panel changes.
press_row() {
  local at
  shot rows
  at=$($python "$screen_text" --find "$1" "$scratch/rows.xwd" 0 70 280 860) || return 1
  press_until_page $at
}
until_done press_row Software || fail "no Software entry in the menu"
until_done press_row Application || fail "no Application row in the software panel"
until_done press_row "Update Needed" || fail "no Update Needed row on the Application page"
until_done eval 'text=$(card_text again-card); case "$text" in *changelog*,line4,byte${bad}isnotext*) true ;; *) false ;; esac' \
  || fail "no card says where the change log fetched again is damaged (line 4, byte $bad): $text"
popup_open && fail "the update pop-up opened with the change log fetched again"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"

# The map API key typed on the settings' Map page is checked on the site's
# held static map: the window draws the check's progress entry and its stop
# mark, the stop hangs up and says so; released, the key taken again is
# checked ("Initialization succeded!"), and both requests carried the key
# whole, its "&", "#" and blank encoded.
app_stop
printf 'showVolinVersion({"version":"v1.00.01.01"})' > "$site/php/get_volin_version.php"
printf 'v1.00.01.01\n2000-01-01\nold notes\n' > "$site/downloads/documents/ravolin_changelog_en.txt"
mkdir -p "$site/maps/api"
head -c 20000 /dev/urandom > "$site/maps/api/staticmap"
key='k&y#1 z'
printf 'Begin Settings\n\tUpdateSiteUrl=https://127.0.0.1:%s/drip/\n\tLangEnum=1\nEnd\n' "$port" \
  > "$RAVOLIN_DATA_ROOT/Ravolin.settings"
app_start "$program"
app_window
# The settings file written short: its rewrite tells the start-up is through.
until_done eval '[ "$(grep -c . "$RAVOLIN_DATA_ROOT/Ravolin.settings")" -gt 9 ]' || true
menu_ready
steps="140,455,Settings entry,page=Settings;140,175,Map sub-panel,page=Map"
$python "$(dirname "$xwd_py")/panel_steps.py" "$window" "$RAVOLIN_DATA_ROOT/Ravolin.settings" "$steps" ||
  fail "the settings' Map page"
# The on-screen keyboard is up when its orange Enter key is.
keyboard_up() { [ "$(colours 1000,700)" = "204,122,0" ]; }
take_key() {
  xdotool mousemove --window "$window" 140 535 click 1
  until_done keyboard_up || fail "no keyboard for the key"
  xdotool key --window "$window" ctrl+a
  xdotool type --window "$window" --delay 0 "$1"
  xdotool key --window "$window" Return
}
take_key "$key"
until_done grep -q asked "$site/hold.log" || fail "the key was not checked"
until_done upper_text 440,74,910,101 "checking\s+the\s+g" ||
  fail "no progress entry while the check was held: $(cat "$scratch/upper.txt")"
[ -n "$(stop_mark)" ] || fail "no stop mark beside the key check"
until_done press_stop || fail "the stop mark took no press"
until_done grep -q dropped "$site/hold.log" || fail "the stop left the request open"
until_done upper_text 280,60,1340,330 "check\s+was\s+stopped" || fail "the stop said nothing: $(cat "$scratch/upper.txt")"
touch "$site/release"
take_key "$key"
until_done grep -q answered "$site/hold.log" || fail "the released check was not answered"
until_done upper_text 280,60,1340,330 "initiali[sz]ation\s+succe" || fail "the good key was not said: $(cat "$scratch/upper.txt")"
$python - "$site/hold.log" "$key" <<'PY' || fail "the key did not reach the site whole: $(cat "$site/hold.log")"
import sys
from urllib.parse import parse_qs
asked = [l[6:].rstrip("\n") for l in open(sys.argv[1]) if l.startswith("asked ")]
sys.exit(0 if len(asked) == 2 and all(parse_qs(q, keep_blank_values=True).get("key") == [sys.argv[2]] for q in asked) else 1)
PY
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
app_stop
exit $status

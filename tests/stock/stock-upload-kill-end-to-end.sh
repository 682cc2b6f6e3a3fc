#!/usr/bin/env bash
# "Upload movements" of the menu's "Logvard", killed (SIGKILL) while the
# fake wood-stock service holds a movement's request, against the fake on
# the loopback address. Three closed movements are written into the tables
# by stock_seed.py. First the service takes one and holds the next: the
# tables read back (stock_tables.py) hold the two not taken. After a restart
# it holds the first request of the upload: the same two stay. While a
# request is held the window keeps drawing: its progress card is read by
# tesseract and its bar moves. After one more restart, whose login the
# service holds until the stop mark ends it (the tables unchanged), the
# upload goes through: the service's log holds each of the
# three movements once, with its item, and the tables hold none. The window
# opens at 1340x860: the left panel is 280 pixels wide and a row 70 pixels
# high, "Logvard" the sixth row.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/stock_common.sh"
xvfb_start

$python "$source_dir/tests/support/fake_stock_server.py" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the fake service did not start"; exit 1; }
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
post() { fake_post "$@"; }
get() { fake_get "$@"; }

root="$RAVOLIN_DATA_ROOT"
stock="$root/ForestryData/Stock"
mkdir -p "$root"
# The digest the fake takes, stored as an older settings file holds it.
printf 'Begin Settings\n\tCloudBaseUrl=%s/en/api/\n\tStockBaseUrl=%s/hu/api/\n\tLogvardUser=anna\n\tLogvardPassword=5F4DCC3B&5AA#765D\nEnd\n' \
  "$fake" "$fake" > "$root/Ravolin.settings"
guids="G-KILL-1 G-KILL-2 G-KILL-3"
$python "$source_dir/tests/stock/stock_seed.py" "$stock" $guids || fail "the seed"

# The GUIDs of the movements in the tables, sorted ("-" for none), when
# every item's header is there and nothing is torn.
stored() {
  $python "$source_dir/tests/stock/stock_tables.py" "$stock" | $python -c '
import json, sys
t = json.load(sys.stdin)
heads = t["MovementHeaders.tab"]["rows"]
items = t["MovementItems.tab"]["rows"]
torn = any(v["torn"] for k, v in t.items() if k.endswith(".tab"))
ok = not torn and not t["orphan_items"] and len(items) == len(heads)
print((" ".join(sorted(h["GUID"] for h in heads)) or "-") if ok else "broken tables")'
}
# How often the service took each GUID, as "GUID:n ..." in GUID order.
taken() {
  get log | $python -c '
import json, sys
count = {}
for e in json.load(sys.stdin):
    if e["action"] == "record_stock_movement" and "body" in e:
        m, items = e["body"]["stockMovement"], e["body"]["stockMovementItems"]
        key = m["GUID"] if [i["KESZLETMOZGAS_FEJ_GUID"] for i in items] == [m["GUID"]] else "itemless"
        count[key] = count.get(key, 0) + 1
print(" ".join("%s:%d" % kv for kv in sorted(count.items())))'
}
look() { $python "$source_dir/tests/stock/stock_looks.py" "$window" "$@"; }

# Starts the program and opens the module: with a stored password its
# movement list opens (LOOK) once the module has logged in and fetched the
# lists; its close shows the menu.
open_stock() {
  post reply/get_species '{"d":{"species":[{"ID":3,"NEV":"Oak","ERDOTERVI_KOD":111}]}}'
  post reply/get_products '{"d":{"products":[{"ID":7,"NEV":"Pine log","MERTEKEGYSEG":"m3"}]}}'
  post reply/get_stock_places '{"d":{"stockPlaces":[{"ID":2,"NEV":"Yard"}]}}'
  post reply/get_partners '{"d":{"partners":[{"ID":5,"NEV":"Fa Kft","AKTIV":1}]}}'
  post reply/get_job_sheets '{"d":{"jobSheets":[{"KOD":"9","AZONOSITO":"JS-1","EV":"2026","KESZLETEZESI_HELY_NEV":"Yard"}]}}'
  app_start "$program"
  app_window
  app_wait_settings
  press_logvard || { fail "Logvard did not open"; tail -n 20 "$scratch/out.txt"; return 1; }
  look "$1" 25 25 || { fail "Logvard did not open its list ($1)"; tail -n 20 "$scratch/out.txt"; return 1; }
  look menu || { fail "no menu"; return 1; }
}
# The progress card's line, centred under the module's bar.
card_text() {
  shot card
  $python "$source_dir/tests/support/screen_text.py" "$scratch/card.xwd" 440 74 900 104 | grep -qi "stock mov"
}
# The upload, the service holding the request after the first $1 ones;
# killed once it waits. The held request never reached the service.
killed_upload() {
  # Armed before the tap; then the last held call's handler has ended.
  hold_call record_stock_movement "$1"
  until_done eval '[ "$(get held)" = 0 ]' || fail "the fake still holds"
  look menu 150 385 || fail "the upload entry"
  until_done eval '[ "$(get held)" = 1 ]' || fail "the upload sent no movement to hold"
  # Meanwhile the window draws: the progress card says what runs, its bar moves.
  until_done card_text || fail "no progress card while the service held the request"
  local drawn
  drawn=$(window_digest)
  until_done eval '[ "$(window_digest)" != "$drawn" ]' || fail "the window did not draw while the request was held"
  kill -KILL "$app_pid"
  wait "$app_pid" 2> /dev/null
  app_pid=
  until_done eval '[ "$(get held)" = gone ]' || fail "the held caller did not hang up"
  get release > /dev/null
}

open_stock list3 || exit 1
killed_upload 1
first=$(taken)
[ "$(echo "$first" | wc -w)" = 1 ] && [[ "$first" == *:1 ]] || fail "the service took: $first"
# The one taken has left the tables; the other two are there once each.
after_first=$(for g in $guids; do [ "$g" = "${first%:1}" ] || echo "$g"; done | sort | paste -sd' ')
[ "$(stored)" = "$after_first" ] || fail "after ${first%:1} was taken the tables hold: $(stored)"

open_stock list2 || exit 1
killed_upload 0
[ "$(stored)" = "$after_first" ] || fail "after a kill at the first request the tables hold: $(stored)"
[ "$(taken)" = "$first" ] || fail "the service took more: $(taken)"

# The last start: the service holds the start's login, with other lists
# queued this time. The module's menu shows the progress card meanwhile and
# the window draws; its stop mark ends the login with a message, nothing is
# fetched and the tables read back as they were. The stored lists still
# open the movement list.
$python "$source_dir/tests/stock/stock_tables.py" "$stock" > "$scratch/before-stop.json" || fail "the reader refused the tables"
hold_call login 0
post reply/get_species '{"d":{"species":[{"ID":4,"NEV":"Beech","ERDOTERVI_KOD":112}]}}'
post reply/get_stock_places '{"d":{"stockPlaces":[{"ID":8,"NEV":"Depot"}]}}'
app_start "$program"
app_window
app_wait_settings
press_logvard || fail "Logvard did not open while its login was held"
until_done eval '[ "$(get held)" = 1 ]' || fail "the start asked no login to hold"
until_done card_says "base data" || fail "no progress card while the start's login was held"
drawn=$(window_digest)
until_done eval '[ "$(window_digest)" != "$drawn" ]' || fail "the window did not draw while the start's login was held"
press_stop || fail "the stop mark did not end the start's login"
until_done card_says "stopped" || fail "the stopped start said nothing"
get release > /dev/null
$python "$source_dir/tests/stock/stock_tables.py" "$stock" > "$scratch/after-stop.json" || fail "the reader refused the tables"
cmp -s "$scratch/before-stop.json" "$scratch/after-stop.json" || fail "the stopped start changed the tables"
look menu 150 175 || fail "the stock movements entry"
look list2 25 25 || fail "the stored lists did not open the movement list"
look menu 150 385 || fail "the last upload entry"
until_done eval '[ "$(stored)" = - ]' || fail "after the upload the tables hold: $(stored)"
want=$(for g in $guids; do printf '%s:1 ' "$g"; done)
[ "$(taken)" = "${want% }" ] || fail "the service took: $(taken), not each once"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The menu's "Logvard" in the running program, against the fake wood-stock
# service on the loopback address (plain http is allowed there only): the
# first press makes the module, which logs in once and stores the five
# base-data lists as tables in "ForestryData/Stock/"; the python reader of
# the table format reads them back. A second press makes nothing again (one
# login), and the entry says that the module's panels are not available.
# The window opens at 1340x860: the left panel is 280 pixels wide and a row
# 70 pixels high, "Logvard" the sixth row.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
xvfb_start

$python "$source_dir/tests/support/fake_stock_server.py" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the fake service did not start"; exit 1; }
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
# The fake's control requests, through python's own HTTP client.
queue() {
  $python -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], sys.argv[2].encode(), timeout=30)' \
    "$fake/control/reply/$1" "$2" || fail "queue $1"
}
queue login '{"success":true}'
queue get_species '{"d":{"species":[{"ID":3,"NEV":"Kocsányos tölgy","ERDOTERVI_KOD":111}]}}'
queue get_products '{"d":{"products":[{"ID":7,"NEV":"Pine log","MERTEKEGYSEG":"m3"}]}}'
queue get_stock_places '{"d":{"stockPlaces":[{"ID":2,"NEV":"Yard"}]}}'
queue get_partners '{"d":{"partners":[{"ID":5,"NEV":"Fa \"Kft\"\tTab\\","AKTIV":1}]}}'
queue get_job_sheets '{"d":{"jobSheets":[{"KOD":"9","AZONOSITO":"JS-1","EV":"2024","KESZLETEZESI_HELY_NEV":"Yard"}]}}'

root="$RAVOLIN_DATA_ROOT"
mkdir -p "$root"
printf 'Begin Settings\n\tCloudBaseUrl=%s/en/api/\n\tStockBaseUrl=%s/hu/api/\n\tLogvardUser=anna\nEnd\n' \
  "$fake" "$fake" > "$root/Ravolin.settings"
stock="$root/ForestryData/Stock"

app_start "$program"
app_window
app_wait_settings
# A press while the start-up load holds the interface is dropped: press
# again every 3 s until the module has stored its tables.
stored() { [ -f "$stock/jobSheets.tab" ]; }
pressed=
end=$((SECONDS + e2e_wait))
while [ $SECONDS -lt $end ]; do
  xdotool mousemove --window "$window" 140 385 click 1
  again=$((SECONDS + 3))
  until stored || [ $SECONDS -ge $again ]; do sleep 0.05; done
  stored && { pressed=1; break; }
done
[ -n "$pressed" ] || { fail "Logvard stored no base data"; tail -n 20 "$root/rvLog.txt" 2> /dev/null; }

$python "$source_dir/tests/stock/stock_tables.py" "$stock" > "$scratch/tables.json" || fail "the reader refused the tables"
$python - "$scratch/tables.json" <<'PY' || fail "the tables read back"
import json, sys
t = json.load(open(sys.argv[1], encoding="utf-8"))
def rows(name):
    return [(r.get("ID"), r.get("NEV")) for r in t[name]["rows"]]
checks = [
    (rows("species.tab"), [(3, "Kocsányos tölgy")]),
    (rows("products.tab"), [(7, "Pine log")]),
    (rows("stores.tab"), [(2, "Yard")]),
    (rows("partners.tab"), [(5, 'Fa "Kft"\tTab\\')]),
    (rows("jobSheets.tab"), [(9, "JS-1")]),
    ([r["auxINt"] for r in t["species.tab"]["rows"]], [111]),
    ([r["auxStr"] for r in t["products.tab"]["rows"]], ["m3"]),
    ([(r["auxINt"], r["auxStr"]) for r in t["jobSheets.tab"]["rows"]], [(2024, "Yard")]),
    ([r["AKTIV"] for r in t["partners.tab"]["rows"]], [1]),
]
bad = [(got, want) for got, want in checks if got != want]
if bad or any(f["torn"] for k, f in t.items() if k.endswith(".tab")):
    sys.exit("read back: %s" % bad)
PY

# Once more: the module is kept; no second login, the same tables.
logins() {
  $python -c 'import json, sys, urllib.request
log = json.load(urllib.request.urlopen(sys.argv[1], timeout=30))
print(sum(1 for e in log if e["action"] == "login"))' "$fake/control/log"
}
[ "$(logins)" = "1" ] || fail "not one login: $(logins)"
before=$(md5sum "$stock"/*.tab)
notices() { grep -c "Stock::Open" "$root/rvLog.txt" 2> /dev/null; }
said=$(notices)
xdotool mousemove --window "$window" 140 385 click 1
notice() { [ "$(notices)" -gt "${said:-0}" ]; }
until_done notice || fail "the entry did not say the panels are not available"
[ "$(logins)" = "1" ] || fail "the second press logged in again"
[ "$(md5sum "$stock"/*.tab)" = "$before" ] || fail "the second press rewrote the tables"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
app_stop
exit $status

#!/usr/bin/env bash
# The menu's "Logvard" in the running program, against the fake wood-stock
# service on the loopback address (plain http is allowed there only): the
# first press makes the module, which logs in once and stores the five
# base-data lists as tables in "ForestryData/Stock/"; the python reader of
# the table format reads them back. Its main panel covers the window; without
# a password the login panel opens, the password is typed with real keys and
# "Login" is tapped while the fake holds the login: the window keeps drawing
# its progress card, whose stop mark ends the login with a message and leaves
# the tables as they were; the next "Login" logs in: the fake takes only the typed password's salted digest,
# and no file holds the password in clear. Then a movement is
# made through the panels: "Stock movements", "New", "Income from logging",
# the store from its list, "Groupped recording", the items tab (which adds
# the first item), the species, the product, and its logs tapped into the
# diameter grid. Switching the recording type away and back empties the
# item's logs (the grid opens empty) and keeps its quantity. After the
# header's save the tables read back hold it closed with the logs' volume as
# its quantity (reckoned by log_volume.py); "Upload movements" sends it and
# the tables lose it. A sale saved empty is refused and written by its Cancel
# only, open; a transfer's Cancel makes its linked income (state 2), which
# the list shows grey and without the state icon the open ones have. The
# sale, given an item, is deleted from its panel: the tables lose both, the
# other two movements stay as they were. A refresh of the base data answered
# cut short or with empty lists keeps the stored lists and says so. The item
# row's cells name their columns above their values (item_labels.py), also
# with the window made 1400x900 and 1024x768. Every
# tap waits for the look of the panel it is meant for (stock_looks.py).
# The window opens at 1340x860: the left panel is 280 pixels wide and a row
# 70 pixels high, "Logvard" the sixth row. $STOCK_SHOTS, when set, keeps the
# screenshots of every step there as .xwd files.
set -u
program=$1
source_dir=$2
source "$(dirname "$0")/../support/xvfb_common.sh"
source "$(dirname "$0")/stock_common.sh"
xvfb_start

# The password is typed with real keys; the fake takes only its salted digest.
password="Tolgy 7-Rk!"
digest=$($python -c 'import hashlib, sys; print(hashlib.md5(sys.argv[1].encode() + b"Quarndel Bvo.").hexdigest().upper())' "$password")
$python "$source_dir/tests/support/fake_stock_server.py" --password "$digest" > "$scratch/port.txt" &
fake_pid=$!
on_exit "kill $fake_pid 2> /dev/null"
until_done test -s "$scratch/port.txt" || { echo "FAIL: the fake service did not start"; exit 1; }
fake="http://127.0.0.1:$(head -n1 "$scratch/port.txt")"
# The fake's control requests, through python's own HTTP client.
queue() {
  $python -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], sys.argv[2].encode(), timeout=30)' \
    "$fake/control/reply/$1" "$2" || fail "queue $1"
}
fake_log() {
  $python -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=30).read().decode())' \
    "$fake/control/log"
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

shots=0
keep() {
  shots=$((shots + 1))
  [ -n "${STOCK_SHOTS:-}" ] && timeout 10 xwd -id "$window" -silent > "$STOCK_SHOTS/$(printf %02d $shots)-$1.xwd" 2> /dev/null
  return 0
}
# Waits for the panel the tap is meant for (a look of stock_looks.py), then
# clicks x,y in it.
tap() {
  $python "$source_dir/tests/stock/stock_looks.py" "$window" "$2" "$3" "$4" || { keep "$1"; fail "$1"; tail -n 40 "$scratch/out.txt"; stop_bounded; exit 1; }
  keep "$1"
}
# Waits for a look without a click.
shows() {
  $python "$source_dir/tests/stock/stock_looks.py" "$window" "$2" || { keep "$1"; fail "$1"; tail -n 40 "$scratch/out.txt"; stop_bounded; exit 1; }
}

app_start "$program"
app_window
app_wait_settings
# The module logs in and fetches the lists on a worker, its login panel
# open meanwhile.
press_logvard || fail "Logvard did not open"
stored() { [ -f "$stock/jobSheets.tab" ]; }
until_done stored || { fail "Logvard stored no base data"; tail -n 20 "$root/rvLog.txt" 2> /dev/null; }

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
keep logvard
# Rows are tapped at x 150: the message pop-up ("Login succeded!") may still
# stand over the middle of the window.
tap "password" auth 1100 175
shows "keyboard" keyboard
xdotool type --window "$window" --delay 60 "$password"
xdotool key --window "$window" Return
# The service holds the login: the window keeps drawing its progress card,
# whose stop mark ends the login with a message; the login panel stays and
# the stored lists are as they were. Let go, the next tap logs in.
$python "$source_dir/tests/stock/stock_tables.py" "$stock" > "$scratch/lists-before.json" || fail "the reader refused the tables"
hold_call login
tap "login held" auth 100 825
until_done eval '[ "$(held)" = 1 ]' || fail "the login asked nothing to hold"
until_done card_says "stock serv" || { keep "no card"; fail "no progress card while the service held the login"; }
keep "login held"
drawn=$(window_digest)
until_done eval '[ "$(window_digest)" != "$drawn" ]' || fail "the window did not draw while the login was held"
until_done press_stop || fail "the stop mark did not end the held login"
until_done card_says "login stopped" || fail "the stopped login said nothing"
keep "login stopped"
fake_get release > /dev/null
until_done eval '[ "$(held)" != 1 ]' || fail "the fake still holds the login"
$python "$source_dir/tests/stock/stock_tables.py" "$stock" > "$scratch/lists-after.json" || fail "the reader refused the tables"
cmp -s "$scratch/lists-before.json" "$scratch/lists-after.json" || fail "the stopped login changed the tables"
# Only the right digest logs in and so leaves the login panel.
tap "login" auth 100 825
shows "logged in" menu
grep -rqF "$password" "$root" && fail "the typed password is stored in clear"
grep -q "LogvardPassword" "$root/Ravolin.settings" || fail "the login wrote no password setting"
fake_log | $python -c 'import json, sys; sys.exit(not any(e["action"] == "login" and e["ok"] for e in json.load(sys.stdin)))' \
  || fail "no login carried the typed password's digest"
tap "movements" menu 150 175
tap "new" list0 640 825
tap "income" types 150 105
tap "store" header 640 175
tap "yard" pick 640 150
# The store's name is hidden now: the recording type is the fourth row.
tap "recording type" header 640 315
tap "grouped" pick3 640 290
tap "items" header 1000 105
tap "species" items 270 175
tap "oak" pick 640 150
tap "product" items 800 175
tap "pine" pick 640 150
tap "quantity" items 1200 175
# Grouped logs at the default length of 2 m: three of 30 cm, two of 32 cm,
# tapped off the numbers. Taps on one panel keep their order; each waits
# for its count to show.
tap "grid" grid 330 335
for at in "330 335" "600 335" "330 335" "600 335"; do
  act_and_wait "log" xdotool mousemove --window "$window" $at click 1 || break
done
keep logs
[ -n "${STOCK_CALIBRATE:-}" ] && { window_still; keep calibrate; stop_bounded; exit $status; }
tap "grid save" grid 1310 25
# Another recording type and back empties the item's logs, not its quantity:
# the grid opens empty, and its Cancel keeps the quantity.
tap "header tab" items 100 105
tap "recording type again" header 640 315
tap "manual" pick3g 640 150
tap "recording type back" header 640 315
tap "grouped again" pick3 640 290
tap "items again" header 1000 105
tap "quantity again" items 1200 175
tap "grid cancel" grid0 25 25
shows "logs saved" items
# Each cell of the item row names its column above the value it shows.
logs_volume=$($python - "$source_dir/tests/stock" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from log_volume import codes, volume
t = codes()
print(volume(t, 111, 30, 2.0, 1, 3) + volume(t, 111, 32, 2.0, 1, 2))
PY
)
# Read until they show: a frame still being drawn after a resize is read again.
labels_show() {
  shot "$1" && $python "$source_dir/tests/stock/item_labels.py" "$scratch/$1.xwd" "Kocsányos tölgy" "Pine log" "$logs_volume" \
    > "$scratch/$1.txt" 2>&1
}
until_done labels_show labels || { fail "the item row's column labels"; cat "$scratch/labels.txt"; }
# The same in the window made the size of a laptop's screen and of a small
# one, then back to the size the looks are made for.
sized() { xdotool getwindowgeometry "$window" | grep -q "Geometry: $1\$"; }
for size in 1400x900 1024x768 1340x860; do
  xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  until_done sized "$size" || fail "the window did not take $size"
  [ $size = 1340x860 ] && break
  until_done labels_show "labels-$size" || { fail "the item row's column labels at $size"; cat "$scratch/labels-$size.txt"; }
  keep "labels-$size"
done
shows "logs saved again" items
# The header's save half closes the movement and writes both tables.
headers="$stock/MovementHeaders.tab"
before=$(md5sum "$headers" 2> /dev/null)
tap "save" items 1310 25
saved() { [ "$(md5sum "$headers" 2> /dev/null)" != "$before" ]; }
until_done saved || fail "the save wrote no movement table"
read_movements() {
  $python "$source_dir/tests/stock/stock_tables.py" "$stock" > "$scratch/tables.json" || fail "the reader refused the tables"
  $python - "$scratch/tables.json" <<'PY'
import json, sys
t = json.load(open(sys.argv[1], encoding="utf-8"))
heads = t["MovementHeaders.tab"]["rows"]
items = t["MovementItems.tab"]["rows"]
print(json.dumps([[h["KESZLETMOZGAS_KOD"], h["KESZLETEZESI_HELY_KOD"], h["State"]] for h in heads]
                 + [[i["FAFAJTA_ID"], i["FATERMEKFAJTA_ID"], float(i["MENNYISEG"])] for i in items]))
PY
}
got=$(read_movements)
want=$($python - "$source_dir/tests/stock" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from log_volume import codes, volume
t = codes()
print(volume(t, 111, 30, 2.0, 1, 3) + volume(t, 111, 32, 2.0, 1, 2))
PY
)
$python - "$got" "$want" <<'PY' || fail "the saved movement read back as $got, not with quantity $want"
import json, sys
got, want = json.loads(sys.argv[1]), float(sys.argv[2])
assert want > 0 and got[:2] == [[1, 2, 1], [3, 7, got[1][2]]] and abs(got[1][2] - want) < 1e-9, got
PY

# Back on the main menu: "Upload movements" sends it, the tables lose it.
# One login check for the upload, one for the movement sent.
queue login '{"success":true}'
queue login '{"success":true}'
queue record_stock_movement '{"success":true}'
tap "close list" list1 25 25
before=$(md5sum "$headers")
tap "upload" menu 150 385
until_done saved || fail "the upload did not rewrite the tables"
got=$(read_movements)
[ "$got" = "[]" ] || fail "after the upload the tables hold $got"
fake_log > "$scratch/log.json"
$python - "$scratch/log.json" "$want" <<'PY' || fail "the fake did not receive the movement"
import json, sys
log = json.load(open(sys.argv[1], encoding="utf-8"))
sent = [e["body"] for e in log if e["action"] == "record_stock_movement"]
assert len(sent) == 1, sent
m, items = sent[0]["stockMovement"], sent[0]["stockMovementItems"]
assert (str(m["KESZLETMOZGAS_KOD"]), str(m["KESZLETEZESI_HELY_KOD"])) == ("1", "2"), m
assert [(str(i["FAFAJTA_ID"]), str(i["FATERMEKFAJTA_ID"])) for i in items] == [("3", "7")], items
assert abs(float(items[0]["MENNYISEG"]) - float(sys.argv[2])) < 1e-9, items
PY

# A sale saved with nothing filled stays open on its header page and writes
# nothing; its Cancel keeps it, open (state 0).
tap "movements again" menu 150 175
tap "new sale" list0 640 825
tap "sale" types 150 245
before=$(md5sum "$headers")
tap "save empty sale" sale 1310 25
# The refusal's message stands over the tabs.
shows "sale refused" refused
[ "$(md5sum "$headers")" = "$before" ] || fail "a sale without its plate number was written"
tap "cancel sale" sale 25 25
until_done saved || fail "the sale's Cancel wrote no table"
got=$(read_movements)
[ "$got" = "[[3, 0, 0]]" ] || fail "the cancelled sale read back as $got"
# A transfer's Cancel keeps it open and makes its linked income, state 2.
tap "new transfer" list1 640 825
before=$(md5sum "$headers")
tap "transfer" types 150 315
tap "cancel transfer" sale 25 25
until_done saved || fail "the transfer's Cancel wrote no table"
got=$(read_movements)
[ "$got" = "[[3, 0, 0], [6, 0, 0], [7, 0, 2]]" ] || fail "the cancelled transfer read back as $got"
# The list: the two open movements with their state icon at the right, the
# linked income in grey without one.
shows "three movements" list3
shot list
$python - "$scratch/list.xwd" "$xwd_py" <<'PY' || fail "the list's icons and colours"
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
def darkest(x0, y0, x1, y1):
    return min(sum(pixel(img, x, y)) for x in range(x0, x1) for y in range(y0, y1))
icons = [darkest(1280, 75 + 70 * r, 1335, 130 + 70 * r) for r in range(3)]
texts = [darkest(5, 75 + 70 * r, 100, 110 + 70 * r) for r in range(3)]
assert icons[0] < 300 and icons[1] < 300 and icons[2] == 765, icons
assert texts[2] > texts[0] + 120 and texts[2] < 765, texts
PY
# Delete: the sale gets an item (its items tab adds one) kept by its Cancel,
# then is opened again and deleted from its header page. The tables lose it
# and its item; the transfer and its linked income stay field for field.
# Each file is replaced whole, so the waits read the tables until they hold
# what is expected.
tap "open sale" list3 150 105
tap "sale items" sale 1000 105
tap "keep the item" items 25 25
# tables.json is the read-back of the tables as they were after the transfer.
cp "$scratch/tables.json" "$scratch/before-item.json"
tables_hold() {
  $python "$source_dir/tests/stock/stock_tables.py" "$stock" > "$scratch/now.json" 2> /dev/null &&
    $python - "$1" "$scratch/before-item.json" "$scratch/now.json" <<'PY'
import json, sys
step, before, now = sys.argv[1], *(json.load(open(p, encoding="utf-8")) for p in sys.argv[2:])
def heads(t):
    return {h["GUID"]: h for h in t["MovementHeaders.tab"]["rows"]}
sale = [g for g, h in heads(before).items() if h["KESZLETMOZGAS_KOD"] == 3]
others = {g: h for g, h in heads(before).items() if h["KESZLETMOZGAS_KOD"] != 3}
items = now["MovementItems.tab"]["rows"]
if len(sale) != 1 or len(others) != 2 or before["MovementItems.tab"]["rows"]:
    sys.exit(2)
if step == "kept":
    ok = heads(now) == heads(before) and [i["KESZLETMOZGAS_FEJ_GUID"] for i in items] == sale
else:
    ok = heads(now) == others and not items
sys.exit(not ok or any(t["torn"] for k, t in now.items() if k.endswith(".tab")))
PY
}
until_done tables_hold kept || fail "the sale's Cancel did not keep its item: $(read_movements)"
shows "three movements again" list3
tap "open sale again" list3 150 105
tap "delete sale" sale 640 825
shows "two movements" list2
until_done tables_hold deleted || fail "after the delete the tables hold $(read_movements)"
# "Refresh base data" held by the service (the window answers meanwhile) and
# then cut, held and stopped by its stop mark, answered cut short, then with
# every list empty: the stored lists stay byte for byte and a message card
# says why.
lists() { md5sum "$stock"/species.tab "$stock"/products.tab "$stock"/stores.tab "$stock"/partners.tab "$stock"/jobSheets.tab; }
lists > "$scratch/lists.txt"
calls() {
  fake_log | $python -c 'import json, sys; print(sum(e["action"] == sys.argv[1] for e in json.load(sys.stdin)))' "$1"
}
# The icon of the message card at the top: dark pixels in its 20x20 box,
# about 400 for an error's disk, 260 for a warning's triangle, 60 for a note.
icon() {
  shot card && $python - "$scratch/card.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
print(sum(1 for x in range(406, 426) for y in range(84, 104) if sum(pixel(img, x, y)) < 300))
PY
}
tap "close list for refresh" list2 25 25
for answer in held stopped cut empty; do
  [ $answer = cut ] && queue get_species '{"d":{"species":[{"ID":3,"NEV":"Koc'
  last=$([ $answer = empty ] && echo get_job_sheets || echo get_species)
  asked=$(calls $last)
  if [ $answer = held ]; then
    # The service holds the species list: the window answers meanwhile (the
    # movement list opens and closes) while the request still waits; let go,
    # the request is cut.
    hold_call get_species
    tap "refresh held" menu 150 315
    until_done eval '[ "$(held)" = 1 ]' || fail "the refresh asked for no species"
    tap "movements while held" menu 150 175
    tap "close while held" list2 25 25
    shows "menu while held" menu
    [ "$(held)" = 1 ] || fail "the window answered only after the held request was given up"
    fake_get release > /dev/null
    until_done eval '[ "$(held)" = 0 ]' || fail "the fake still holds"
  elif [ $answer = stopped ]; then
    # Held again, its progress card's stop mark ends it and says so.
    hold_call get_species
    tap "refresh to stop" menu 150 315
    until_done eval '[ "$(held)" = 1 ]' || fail "the refresh asked for no species"
    press_stop || fail "the stop mark did not end the held refresh"
    fake_get release > /dev/null
  else
    tap "refresh $answer" menu 150 315
    until_done eval '[ "$(calls $last)" -gt "$asked" ]' || fail "the $answer refresh asked nothing"
  fi
  # Held or cut: an error; empty lists: a warning, where a success is only a note.
  if [ $answer = stopped ]; then
    until_done card_says "stopped" || fail "the stopped refresh said nothing"
  elif [ $answer != empty ]; then
    until_done eval '[ "$(icon)" -ge 350 ]' || fail "the cut refresh said nothing"
  else
    until_done eval 'n=$(icon); [ "$n" -ge 150 ] && [ "$n" -lt 350 ]' || fail "the empty refresh did not warn"
  fi
  lists | cmp -s - "$scratch/lists.txt" || fail "the $answer refresh changed the stored lists"
done
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || tail -n 20 "$scratch/out.txt"
stop_bounded
exit $status

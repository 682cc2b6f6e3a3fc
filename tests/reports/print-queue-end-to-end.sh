#!/usr/bin/env bash
# The map printed on a print queue from the running program, in a real X
# server driven by xdotool. The test starts its own CUPS scheduler on
# loopback with its configuration, spool and logs in the scratch folder and
# one queue whose backend writes each job into a file there. The View set's
# "Print" button opens the print panel on that queue, a scale of 1:500 is
# typed and "Print" sends the page; pdfinfo, pdfimages and pdftoppm read the
# job the scheduler wrote. The scheduler runs as root only (it hands jobs
# to the "lp" account): elsewhere the test is skipped.
set -u
program=$1
source "$(dirname "$0")/../support/xvfb_common.sh"
needs cupsd lp lpstat lpadmin pdfinfo pdfimages pdftoppm
if [ "$(id -u)" != 0 ] || ! id lp > /dev/null 2>&1; then
  echo "SKIP: the scheduler needs root and the lp account"
  exit 77
fi

# The scheduler: everything of it under $scratch/cups.
cups="$scratch/cups"
mkdir -p "$cups/root" "$cups/spool" "$cups/cache" "$cups/state" "$cups/log" "$cups/out" "$cups/bin/backend"
chmod 755 "$scratch" "$cups"
chmod 777 "$cups/out" "$cups/spool"
for d in filter daemon cgi-bin driver notifier monitor; do ln -s "/usr/lib/cups/$d" "$cups/bin/$d"; done
printf '%s\n' '#!/bin/sh' \
  '[ $# -eq 0 ] && { echo "direct capture \"Unknown\" \"Page capture\""; exit 0; }' \
  'out=${DEVICE_URI#capture:}' \
  'if [ -n "$6" ]; then cp "$6" "$out.part"; else cat > "$out.part"; fi && mv "$out.part" "$out"' \
  > "$cups/bin/backend/capture"
chmod 755 "$cups/bin/backend/capture"
printf '%s\n' "ServerRoot $cups/root" "ServerBin $cups/bin" "RequestRoot $cups/spool" "CacheDir $cups/cache" \
  "StateDir $cups/state" "TempDir $cups/spool" "ErrorLog $cups/log/error_log" "AccessLog $cups/log/access_log" \
  "PageLog $cups/log/page_log" "User lp" "Group lp" > "$cups/cups-files.conf"
cups_pid=
start_cupsd() {
  port=$((20000 + RANDOM % 30000))
  printf '%s\n' "Listen 127.0.0.1:$port" "LogLevel info" "Browsing No" "WebInterface No" "DefaultAuthType None" \
    "<Location />" "  Order allow,deny" "  Allow 127.0.0.1" "</Location>" \
    "<Location /admin>" "  Order allow,deny" "  Allow 127.0.0.1" "</Location>" > "$cups/cupsd.conf"
  cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" > "$cups/log/stdout" 2>&1 &
  cups_pid=$!
  export CUPS_SERVER="127.0.0.1:$port"
  local end=$((SECONDS + e2e_wait))
  while [ $SECONDS -lt $end ]; do
    kill -0 "$cups_pid" 2> /dev/null || return 1
    lpstat -r 2> /dev/null | grep -q "is running" && return 0
    sleep 0.1
  done
  return 1
}
on_exit '[ -n "$cups_pid" ] && kill "$cups_pid" 2> /dev/null && wait "$cups_pid" 2> /dev/null'
# A port another program holds ends the scheduler at once: another port.
started=
for _ in 1 2 3 4 5; do
  start_cupsd && { started=1; break; }
  kill "$cups_pid" 2> /dev/null; wait "$cups_pid" 2> /dev/null; cups_pid=
done
[ -n "$started" ] || { echo "FAIL: the scheduler did not start"; tail -n 5 "$cups/log/error_log" 2> /dev/null; exit 1; }
page="$cups/out/page.pdf"
lpadmin -p capture -E -v "capture:$page" 2> /dev/null || { echo "FAIL: no queue"; exit 1; }

xvfb_start
window_place 1000 700
app_open "$program"
window_still

key "the main menu hidden" Escape
click "the View set" 174 35
click "Print" 594 665
click "the scale input" 860 385
xdotool key --window "$window" ctrl+a BackSpace
act_and_wait "the typed scale" xdotool type --window "$window" --delay 40 500 && window_still
key "the scale taken" Return
# The sent page is the outcome: an optimised program may print and put the
# window back as it was before a shot sees it change.
xdotool mousemove --window "$window" 860 665 click 1
until_done test -s "$page" || fail "the queue wrote no page"
if [ -s "$page" ]; then
  # A4 at 200 dpi: 1653 x 2336 device pixels, 595.08 x 840.96 points, in
  # 7 x 10 tiles.
  pdfinfo "$page" | grep -q "Page size: *595.08 x 840.96 pts" || fail "the page: $(pdfinfo "$page" | grep 'Page size')"
  tiles=$(pdfimages -list "$page" | grep -c ' jpeg ')
  [ "$tiles" -eq 70 ] || fail "the page holds $tiles tiles"
  pdftoppm -r 20 -gray "$page" "$scratch/page" 2> /dev/null
  $python - "$scratch"/page*.pgm <<'PY' || fail "the printed page shows no map sheet"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
px = parts[4]
# The paper's edge is white; the sheet inside holds the map and its lines.
edge = [px[y * w + 1] for y in range(h)] + [px[1 * w + x] for x in range(w)]
inner = [px[y * w + x] for y in range(h // 4, 3 * h // 4) for x in range(w // 4, 3 * w // 4)]
print("edge min", min(edge), "inner mean", sum(inner) / len(inner))
assert min(edge) > 200
assert sum(inner) / len(inner) < 245
PY
fi
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
[ $status -eq 0 ] || { tail -n 20 "$scratch/out.txt"; tail -n 5 "$cups/log/error_log"; }
app_stop
exit $status

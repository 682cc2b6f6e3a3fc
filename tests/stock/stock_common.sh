# Shared steps of the stock scripts, sourced after xvfb_common.sh once $fake
# (the stand-in service's address) and $window are known.

# The stand-in's control requests, through python's own HTTP client.
fake_get() {
  $python -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=30).read().decode())' \
    "$fake/control/$1"
}
fake_post() {
  $python -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], sys.argv[2].encode(), timeout=30)' \
    "$fake/control/$1" "$2" || fail "control $1"
}
# Holds the call of an action after the next $2 (0: the next one itself).
hold_call() { fake_post "hold/$1" "${2:-0}"; }
# "1" while a call is held, "gone" once its caller hung up, else "0".
held() { fake_get held; }

# Presses "Logvard", the sixth row of the map's left panel, until the
# module's panel covers it. A press the program's own start-up load drops
# leaves the left panel as it was; only then is it pressed again, after a
# wait long enough for a press that was taken to be drawn.
press_logvard() { press_until_page 140 385 10; }

# The progress card (its line over the bar) or the message at the top of
# the window, read by tesseract, holds the words (any case).
card_says() {
  shot card && for box in "440 74 900 104" "430 74 940 134"; do
    $python "$source_dir/tests/support/screen_text.py" "$scratch/card.xwd" $box
  done | grep -i "$1" > /dev/null
}

# The middle of the progress card's stop mark, a filled dark square right of
# its bar; nothing without one.
stop_mark() {
  shot mark && $python - "$scratch/mark.xwd" "$xwd_py" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from xwd import load, pixel
img = load(sys.argv[1])
dark = lambda x, y: sum(pixel(img, x, y)) < 160
# Filled: the close cross beside it is thinner.
found = [(x, y) for y in range(75, 140) for x in range(700, 1000)
         if all(dark(x + i, y + j) for i in range(-2, 3) for j in range(-2, 3))]
if found:
    xs = [p[0] for p in found]
    ys = [p[1] for p in found]
    print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
PY
}

# Presses the stop mark once it is drawn, and waits until the held caller
# has hung up.
press_stop() {
  local mark
  until_done eval 'mark=$(stop_mark); [ -n "$mark" ]' || return 1
  timeout 10 xdotool mousemove --window "$window" ${mark% *} ${mark#* } click 1
  until_done eval '[ "$(held)" = gone ]'
}

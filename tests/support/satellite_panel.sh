# The satellite panel's position rows, for scripts that feed a receiver.
# Needs xvfb_common.sh, $screen_text and "$scratch/fed.txt": the fed fixes
# in the project's system, one "east north" line each, in order.

# The number of the fed fix the panel's East and North rows show (to the
# two decimals shown); nothing when they show none of them.
shown_fix() {
  shot panel || return 1
  $python - "$screen_text" "$scratch/panel.xwd" "$scratch/fed.txt" 2> /dev/null <<'PY'
import os, re, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import screen_text as st
text = st.read(sys.argv[2], (0, 462, 280, 496), 4)
open(os.path.join(os.path.dirname(sys.argv[2]), "panel.txt"), "w").write(text)
# The digits alone, as the point may be misread.
east = re.search(r"East:\s*([\d .,]+)", text)
north = re.search(r"North:\s*([\d .,]+)", text)
if east and north:
    e, n = (int(re.sub(r"\D", "", m.group(1)) or 0) / 100 for m in (east, north))
    for k, line in enumerate(open(sys.argv[3])):
        fe, fn = (float(v) for v in line.split()[:2])
        if abs(fe - e) < 0.006 and abs(fn - n) < 0.006:
            print(k)
            break
PY
}

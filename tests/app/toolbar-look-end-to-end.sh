#!/usr/bin/env bash
# What a newcomer sees of the tool-set bar and the tool bar: the Info,
# Survey, Draw and GIS sets at the window's default size and at 640 x 480,
# compared region by region with golden screenshots; a set of 40 items that
# the bar scrolls through; the map keeping its centre when it narrows.
#   toolbar-look-end-to-end.sh PROGRAM [--write-goldens]
# With --write-goldens the regions are stored as the new goldens
# (tests/data/app/toolbar/) instead of compared.
set -u
program=$1
write=${2:-}
source "$(dirname "$0")/../support/xvfb_common.sh"
goldens="$(cd "$(dirname "$0")/../data/app" && pwd)/toolbar"
mkdir -p "$goldens"
command -v compare > /dev/null || { echo "FAIL: ImageMagick's compare is missing"; exit 1; }
xvfb_start

# Waits (4 s at most) until a screenshot differs from the one named, so a
# click is judged once its frame is on screen.
shot_changed() {
  local name=$1 before=$2
  for _ in $(seq 80); do
    shot "$name"
    cmp -s "$scratch/$name.xwd" "$scratch/$before.xwd" || return 0
    sleep 0.05
  done
  return 1
}

# Waits until two screenshots in a row agree: the frame has settled.
shot_settled() {
  local name=$1
  shot "$name"
  for _ in $(seq 80); do
    sleep 0.1
    shot "$name.next"
    cmp -s "$scratch/$name.xwd" "$scratch/$name.next.xwd" && return 0
    mv "$scratch/$name.next.xwd" "$scratch/$name.xwd"
  done
  return 1
}

# map_look W [PROBE...]: waits until the map is drawn in a window W pixels
# wide: no splash (black) at the map area's top right corner and no "Loading
# Project" bar (grey, its progress green) across the top middle, held in two
# screenshots in a row. Until the start-up load ends the frame may hold still
# for seconds, which two equal screenshots alone would take as settled.
look_py="$(dirname "$xwd_py")/window_look.py"
map_look() {
  local W=$1
  shift
  $python "$look_py" "$window" "$((W - 4)),$((base + 4))!000000" \
    "$((W / 2)),$((base + 46))!BFBFBF" "$((W / 2)),$((base + 46))!60B070" "$@"
}

# region NAME SHOT X Y W H: cuts a region and stores or compares it. The
# renderer is ours and deterministic; the tolerance covers nothing but the
# blinking of a text cursor.
region() {
  local name=$1 from=$2 x=$3 y=$4 w=$5 h=$6
  convert "xwd:$scratch/$from.xwd" -crop "${w}x${h}+${x}+${y}" +repage "$scratch/$name.png" \
    || { fail "cannot cut $name"; return; }
  if [ "$write" = --write-goldens ]; then
    cp "$scratch/$name.png" "$goldens/$name.png"
    return
  fi
  [ -f "$goldens/$name.png" ] || { fail "no golden $name.png"; return; }
  local differ
  differ=$(compare -metric AE "$scratch/$name.png" "$goldens/$name.png" null: 2>&1)
  if ! [ "${differ%%.*}" -le 40 ] 2> /dev/null; then
    fail "$name differs from its golden in $differ pixels"
    cp "$scratch/$name.png" "/tmp/toolbar-look-$name.png" 2> /dev/null
  fi
}

# start W H: the program in a window of that size, its first frame settled.
start() {
  app_stop
  rm -rf "$RAVOLIN_DATA_ROOT"
  window_place "$1" "$2"
  [ -n "${3:-}" ] && cp "$3" "$RAVOLIN_DATA_ROOT/Ravolin.tooldef"
  app_open "$program"
  wait_for_text "$scratch/out.txt" "Ravolin" || true
  map_look "$1" || fail "the project's map is not drawn"
  shot_settled first || fail "the first frame does not settle"
}

# The set bar runs along the top of the centre panel, one base unit (70
# pixels at these sizes) high, the tool bar along its bottom; the menu is
# 280 pixels wide while shown. Sets from the left: Ravolin, the tool-set
# label, View, Info, Survey, Draw, Stakeout, CoGo, GIS, Raster.
base=70
looks() {
  local tag=$1 W=$2 H=$3 left=$4 prev=first
  region "$tag-sets" first "$left" 0 $((W - left)) $base
  local set x
  for set in Info:3 Survey:4 Draw:5 GIS:8; do
    x=$((left + ${set#*:} * base + base / 2))
    if [ "${set%%:*}" != Info ] || [ "$prev" != first ]; then
      xdotool mousemove --window "$window" $x $((base / 2)) click 1
      shot_changed "$tag-${set%%:*}" "$prev" || fail "$tag: the ${set%%:*} set shows nothing new"
    else
      cp "$scratch/first.xwd" "$scratch/$tag-Info.xwd"
    fi
    shot_settled "$tag-${set%%:*}"
    region "$tag-${set%%:*}-bar" "$tag-${set%%:*}" "$left" $((H - base)) $((W - left)) $base
    prev="$tag-${set%%:*}"
  done
}

start 1340 860
looks large 1340 860 280
# At 640 x 480 the menu is hidden first, as a user would to make room.
start 640 480
xdotool key --window "$window" Escape
shot_changed small-nomenu first || fail "Escape changed nothing"
map_look 640 "4,$((base + 4))!244824" || fail "the map does not take the menu's place"
shot_settled small-nomenu
cp "$scratch/small-nomenu.xwd" "$scratch/first.xwd"
looks small 640 480 0

# The map keeps its centre when it widens: Escape hides the menu, and the
# drawn features' box stays centred on the map area as it was.
start 1340 860
xdotool key --window "$window" Escape
shot_changed wide first || fail "Escape changed nothing"
map_look 1340 "4,$((base + 4))!244824" || fail "the map does not take the menu's place"
shot_settled wide
$python - "$scratch" "$(dirname "$xwd_py")" <<'PY' || fail "the map did not keep its centre"
import sys; sys.path.insert(0, sys.argv[2])
from xwd import *
def features(name, left):
    img = load(sys.argv[1] + "/" + name + ".xwd")
    w, h = img[0], img[1]
    # Above the scale bar, which sits in the area's lower left corner.
    top, bottom = 70, h - 70 - 100
    white = (255, 255, 255)
    xs, ys = [], []
    for y in range(top, bottom, 4):
        line = row(img, y)
        for x in range(left + 8, w - 8, 4):
            if line[x] != white:
                xs.append(x); ys.append(y)
    box = (min(xs), min(ys), max(xs), max(ys))
    return (box[0] + box[2]) / 2 - (left + w) / 2
before, after = features("first", 280), features("wide", 0)
print("offset of the drawn map from the area's centre:", before, after)
assert abs(before - after) <= 8, "moved by %d pixels" % (after - before)
PY

# Forty items in one set: none overlaps, and the bar scrolls to the last.
{
  # Fields are separated by tabs.
  printf 'Begin ToolSet\tInfo\tInfo\n'
  for item in Info InfoFindInput Measure InfoTableView InfoRect ZoomIn ZoomOut ZoomAll Pan \
      ZoomWindow RotateView Pdf Print ScaleInput CloudRefresh SelectInfoLayer DrawPoint DrawLine \
      DrawArea DrawDeleteObject StakeoutTarget StakeoutLine CoGoIntersect CoGoBaseLine \
      CoGoDivide CoGoAvg GisSampling GisBuffer GisMerge GisSplit GisGeneralize GisAreaDivide \
      GisVertexEdit GisAppendArea GisDeleteObject GisFlipLine RasterOrient RasterProfile \
      ShowGnssStatus Measure; do
    printf '\t%s\n' "$item"
  done
  echo "End ToolSet"
} > "$scratch/forty.tooldef"
start 1340 860 "$scratch/forty.tooldef"
region forty-start first 280 $((860 - base)) 1060 $base
# Drag the bar far to the left: its far end comes into view.
for _ in 1 2 3; do
  xdotool mousemove --window "$window" 1300 $((860 - base / 2)) mousedown 1 \
    mousemove --window "$window" 800 $((860 - base / 2)) \
    mousemove --window "$window" 300 $((860 - base / 2)) mouseup 1
  sleep 0.1
done
shot_changed forty-end first || fail "the bar of forty items does not scroll"
shot_settled forty-end
region forty-end forty-end 280 $((860 - base)) 1060 $base
app_stop
exit $status

# Sourced by the basal panel scripts (after they set $program and
# $source_dir): the small forest project, the stand photo with two trunks in
# the parcel's photo folder ($photos; a caller's extra_photos function, when
# defined, adds more), the taps and looks, the program started, the parcel
# list opened from the menu, the first parcel's basal measurement, and its
# first photo added at stand point 1 with its two stems found.
source "$source_dir/tests/support/xvfb_common.sh"
needs ogr2ogr
command -v convert > /dev/null || { echo "FAIL: ImageMagick is missing"; exit 1; }
bash "$source_dir/tests/forestry/make-forest-project.sh" "$scratch/project" "$source_dir" > "$scratch/make.txt" 2>&1 \
  || { cat "$scratch/make.txt"; echo "FAIL: the project"; exit 1; }
xvfb_start
photos="$RAVOLIN_DATA_ROOT/ForestryData/Basal/12 A"
mkdir -p "$photos"
$python "$source_dir/tests/forestry/basal_photos.py" trunks "$scratch/stand.png" > /dev/null \
  && convert "$scratch/stand.png" -quality 95 "$photos/2024-1-1.jpg" || { echo "FAIL: the photo"; exit 1; }
if declare -F extra_photos > /dev/null; then extra_photos || { echo "FAIL: the extra photos"; exit 1; }; fi
file="$RAVOLIN_DATA_ROOT/ForestryData/Basal/12 A.bas"
reader="$source_dir/tests/forestry/basal_file.py"
parcels="$source_dir/tests/forestry/forestry_looks.py"
looks="$source_dir/tests/forestry/basal_looks.py"

source "$(dirname "${BASH_SOURCE[0]}")/forestry_window.sh"
# Waits for the look the tap is meant for, then clicks x,y in it.
tap() { $python "$looks" "$window" "$2" "$3" "$4" || give_up "$1"; keep "$1"; }
shows() { $python "$looks" "$window" "$2" || give_up "$1"; keep "$1"; }

app_start "$program" "$scratch/project/Forest.rvp"
app_window
app_wait_settings
open_parcel_list "$parcels"
$python "$parcels" "$window" parcels 30 189 || give_up "first parcel"
$python "$parcels" "$window" north 242 825 || give_up "basal"
tap "stand point box" measure 244 175
shows "bands drawn" bands

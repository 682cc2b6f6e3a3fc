#!/usr/bin/env bash
# The program's command line: --help, --version, and the project paths it
# must refuse with a message and a non-zero exit.
set -u
program=$1
# The project's version: the Application panel shows the same (InfoPanelsTest).
version=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

out=$("$program" --version) || fail "--version exited with $?"
[[ "$out" =~ ^Ravolin\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $out"
[ "$out" = "Ravolin $version" ] || fail "--version printed $out, not the project's version $version"

out=$("$program" --help) || fail "--help exited with $?"
[[ "$out" == *"Usage: ravolin-win [PROJECT]"* ]] || fail "--help printed: $out"

# Refused: each line is the arguments and the message's tail.
touch "$scratch/Sample.rvp"
while IFS='|' read -r args message; do
  read -r -a argv <<< "$args"
  err=$("$program" "${argv[@]}" 2>&1 >/dev/null)
  rc=$?
  [ "$rc" -ne 0 ] || fail "$args: accepted"
  [[ "$err" == *"$message"* ]] || fail "$args: said \"$err\""
done <<LIST
$scratch/missing/Sample.rvp|the project file "$scratch/missing/Sample.rvp" does not exist
$scratch|"$scratch" is a folder, not a project file
--frobnicate|unknown option "--frobnicate"
$scratch/Sample.rvp $scratch/Sample.rvp|give one project file
$scratch/$(printf 'x%.0s' $(seq 5000)).rvp|does not exist
-|the project file "-" does not exist
LIST

# Accepted, it goes on to the window; without a video driver the program
# ends there with status 0. The data root is a temporary one.
out=$(RAVOLIN_DATA_ROOT="$scratch/root" SDL_VIDEODRIVER=none SDL_AUDIODRIVER=dummy \
  "$program" "$scratch/Sample.rvp" 2>/dev/null) || fail "an existing project file was refused"
[[ "$out" == *"Project: $scratch/Sample.rvp"* ]] || fail "existing project: $out"
exit $status

#!/usr/bin/env bash
# Installs what is missing, builds Release and opens a window. Until the
# application shell lands that window is the toolkit demo; the program itself,
# build-release/ravolin-win, answers --help and --version.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to open a window on (DISPLAY is not set); start it from a desktop session." >&2
  exit 1
fi
scripts/deps.sh packages.txt
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVOLIN_TESTS=OFF
cmake --build build-release
# The demo prints its layout for the end-to-end test; a person needs only the window.
exec build-release/Source/ui/ravolin_demo "$@" > /dev/null

#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the program with the
# sample project (or the last one opened). Its data root is "Ravolin/" in the
# Documents folder, seeded from the Userdir/ beside the program; the
# repository's Userdir/ is never written. The toolkit demo is still built:
# build-release/Source/demos/ravolin_demo.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to open a window on (DISPLAY is not set); start it from a desktop session." >&2
  exit 1
fi
scripts/deps.sh packages.txt
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVOLIN_TESTS=OFF
cmake --build build-release
exec build-release/ravolin-win "$@"

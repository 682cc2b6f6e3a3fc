#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the program on the sample project.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh packages.txt
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVOLIN_TESTS=OFF
cmake --build build
exec build/ravolin-win "$PWD/Userdir/SampleProject/Sample.rvp" "$@"

#!/usr/bin/env bash
# Builds Release and runs every benchmark; each prints ours, the reference and the ratio.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh packages.txt bench-packages.txt
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVOLIN_TESTS=OFF -DRAVOLIN_BENCH=ON
cmake --build build-bench
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done

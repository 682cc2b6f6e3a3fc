#!/usr/bin/env bash
# Builds Release and runs every benchmark; each prints ours, the reference and
# the ratio of their medians over three repetitions, checked that both sides
# gave the same answer. The pair lines of all programs are repeated at the end.
# Arguments go to every program (--benchmark_filter=..., --benchmark_repetitions=1).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh packages.txt bench-packages.txt
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVOLIN_TESTS=OFF -DRAVOLIN_BENCH=ON
cmake --build build-bench
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=()
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name" | tee -a "$log"
  "$b" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@" | tee -a "$log" || failed+=("$name")
done
echo
echo "==== Summary (times are medians; ratio = ours / ref)"
grep -E '^(== |PAIR )' "$log" | sed 's/^PAIR //'
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi

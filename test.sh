#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan and runs every test.
# In CI (CI=true) warnings are errors and the benchmarks are built as well, so
# that every part of the build stays free of warnings.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ci-phase.sh
ci_phase start
lists=(packages.txt)
options=()
# CI builds from a clean clone: unity units and -Og, which compiles in half
# the time of -O1 and runs the suite as fast (CONTRIBUTING.md, "CI time").
level="-O1 -g"
unity=OFF
if [ "${CI:-}" = true ]; then
  lists+=(bench-packages.txt)
  options+=(-DRAVOLIN_WERROR=ON -DRAVOLIN_BENCH=ON)
  level="-Og -g"
  unity=ON
fi
scripts/deps.sh "${lists[@]}"
ci_phase install
jobs=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAVOLIN_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$level" -DCMAKE_C_FLAGS_DEBUG="$level" \
  -DRAVOLIN_UNITY=$unity ${options[@]+"${options[@]}"}
ci_phase configure
cmake --build build-asan -j "$jobs"
ci_phase build
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=offscreen
ctest --test-dir build-asan --output-on-failure -j "$jobs" "$@"
ci_phase tests

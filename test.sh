#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan and runs every test.
# In CI (CI=true) warnings are errors and the benchmarks are built as well, so
# that every part of the build stays free of warnings.
set -euo pipefail
cd "$(dirname "$0")"
lists=(packages.txt)
options=()
if [ "${CI:-}" = true ]; then
  lists+=(bench-packages.txt)
  options+=(-DRAVOLIN_WERROR=ON -DRAVOLIN_BENCH=ON)
fi
scripts/deps.sh "${lists[@]}"
jobs=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRAVOLIN_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" ${options[@]+"${options[@]}"}
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=offscreen
ctest --test-dir build-asan --output-on-failure -j "$jobs" "$@"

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
# the time of -O1 and runs the suite as fast, and line tables only (-g1): a
# sanitizer's report still names file and line, and the build's folder and
# cache are a fraction of the size (CONTRIBUTING.md, "CI time"). The
# benchmarks are built there only to be checked, so they link no debug data
# and their own sources carry no sanitizer checks.
# The test programs' own sources compile at -O0 there: a fifth to a third less
# compile time than -Og, and the libraries under test keep -Og.
level="-O1 -g"
unity=OFF
if [ "${CI:-}" = true ]; then
  lists+=(bench-packages.txt)
  options+=(-DRAVOLIN_WERROR=ON -DRAVOLIN_BENCH=ON -DRAVOLIN_BENCH_CHECK=ON -DRAVOLIN_TEST_CODE_LEVEL=-O0)
  level="-Og -g1"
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
# One test more than the cores: the window tests and the network ones spend
# much of their time waiting on their programs and services.
ctest --test-dir build-asan --output-on-failure -j $((jobs + 1)) "$@"
ci_phase tests

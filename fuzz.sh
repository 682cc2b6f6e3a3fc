#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and runs them from their seed
# corpora in tests/data.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ci-phase.sh

usage() {
  cat <<'EOF'
Usage: ./fuzz.sh build
       ./fuzz.sh run [SECONDS] [TARGET...]
       ./fuzz.sh list
       ./fuzz.sh replay PROGRAM TARGET

  build   installs clang 14 if missing and builds every fuzz target (tests
          off, AddressSanitizer and UBSan on, libraries as unity builds)
          in build-fuzz/
  run     runs each target, or the named ones, for SECONDS (default 60)
          from its seed files in tests/data; the corpus grows in
          build-fuzz/corpus/TARGET/ and a crashing input is kept as
          build-fuzz/artifacts/TARGET-crash-...; an input over 10 s or
          2 GB counts as a finding too; exits non-zero when any target
          failed
  list    names the targets and their seed files
  replay  runs TARGET's seed files once through PROGRAM, the tests'
          fuzz_replay (ctest runs this as "fuzz.TARGET")
EOF
}

# The seed files of each target, as globs under tests/data.
seeds_of() {
  case "$1" in
    text) echo "foundation/*.txt foundation/*.lang foundation/ogr/trees.csv" ;;
    json) echo "foundation/json/*.json foundation/ogr/trees.geojson" ;;
    xml) echo "foundation/xml/*.xml foundation/ogr/trees.kml" ;;
    record_blob) echo "fuzz/record_blob/*" ;;
    font) echo "ui/*.ttf" ;;
    grid_files) echo "coords/nadcon/* fuzz/grid_files/*" ;;
    expression) echo "fuzz/expression/*" ;;
    overlay) echo "fuzz/overlay/*" ;;
    icon_path) echo "fuzz/icon_path/*" ;;
    code_list) echo "features/*.cdt fuzz/code_list/*" ;;
    settings_file) echo "settings/*.settings fuzz/settings_file/*" ;;
    jpeg) echo "raster/*.jpg" ;;
    png) echo "fuzz/png/*.png" ;;
    raster_headers) echo "fuzz/raster_headers/*" ;;
    tif) echo "raster/tif/*.tif" ;;
    strata_file) echo "fuzz/strata_file/*" ;;
    tooldef) echo "fuzz/tooldef/*" ;;
    update_text) echo "fuzz/update_text/*" ;;
    survey_params) echo "fuzz/survey_params/*" ;;
    projection_search) echo "fuzz/projection_search/*" ;;
    vector_files) echo "fuzz/vector_files/*" ;;
    wms_capabilities) echo "services/wfs/basic/*.xml" ;;
    wfs) echo "services/wfs/basic/*" ;;
    kmz) echo "fuzz/kmz/*.kmz" ;;
    kml) echo "foundation/ogr/trees.kml fuzz/kml/*.kml" ;;
    tree_volume) echo "fuzz/tree_volume/*" ;;
    lumber_rec) echo "fuzz/lumber_rec/*" ;;
    fact_rec) echo "fuzz/fact_rec/*" ;;
    basal) echo "fuzz/basal/*" ;;
    *) return 1 ;;
  esac
}

targets_built() {
  local b
  for b in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$b" ] && echo "${b##*/fuzz_}"
  done
}

build() {
  local options=()
  [ "${CI:-}" = true ] && options+=(-DRAVOLIN_WERROR=ON)
  ci_phase start
  scripts/deps.sh packages.txt fuzz-packages.txt
  ci_phase install
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DRAVOLIN_TESTS=OFF -DRAVOLIN_FUZZ=ON \
    -DRAVOLIN_UNITY=ON ${options[@]+"${options[@]}"}
  cmake --build build-fuzz --target fuzz_all
  ci_phase fuzz
  echo "Fuzz targets: $(targets_built | tr '\n' ' ')"
}

run() {
  local seconds=60
  if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
  fi
  local targets=("$@")
  [ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(targets_built)
  if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz.sh: no fuzz targets built; run ./fuzz.sh build first" >&2
    exit 1
  fi
  local failed=() target corpus glob
  for target in "${targets[@]}"; do
    if [ ! -x "build-fuzz/tests/fuzz/fuzz_$target" ]; then
      echo "fuzz.sh: no target \"$target\" (./fuzz.sh list)" >&2
      exit 2
    fi
  done
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  mkdir -p build-fuzz/artifacts
  for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    for glob in $(seeds_of "$target"); do
      for seed in tests/data/$glob; do
        [ -f "$seed" ] && cp -n "$seed" "$corpus/"
      done
    done
    echo "== fuzz_$target for ${seconds} s ($(ls "$corpus" | wc -l) inputs in $corpus)"
    if ! "build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="build-fuzz/artifacts/$target-" "$corpus"; then
      failed+=("$target")
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz.sh: failed: ${failed[*]} (inputs in build-fuzz/artifacts/)" >&2
    exit 1
  fi
  echo "fuzz.sh: every target ran ${seconds} s without a finding"
}

# Runs every seed file of TARGET through PROGRAM (the tests' fuzz_replay).
replay() {
  local program=$1 target=$2 globs glob seed files=()
  globs=$(seeds_of "$target") || { echo "fuzz.sh: no seeds listed for \"$target\"" >&2; exit 2; }
  for glob in $globs; do
    for seed in tests/data/$glob; do
      [ -f "$seed" ] && files+=("$seed")
    done
  done
  if [ ${#files[@]} -eq 0 ]; then
    echo "fuzz.sh: no seed files for \"$target\" ($globs)" >&2
    exit 2
  fi
  "$program" "$target" "${files[@]}"
}

case "${1:-}" in
  build) build ;;
  replay) shift; [ $# -eq 2 ] || { usage >&2; exit 2; }; replay "$@" ;;
  run) shift; run "$@" ;;
  list)
    for target in $(targets_built); do echo "$target: $(seeds_of "$target")"; done ;;
  -h|--help|"") usage ;;
  *) echo "fuzz.sh: unknown command \"$1\"" >&2; usage >&2; exit 2 ;;
esac

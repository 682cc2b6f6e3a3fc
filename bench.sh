#!/usr/bin/env bash
# Builds Release and runs the benchmarks; each pair prints ours, the reference
# and the ratio of their medians over three repetitions, checked that both
# sides gave the same answer. One table of every pair line ends the run.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'EOF'
Usage: ./bench.sh [NAME...] [--benchmark_OPTION...]

Builds the benchmarks (Release, in build-bench/) and runs them. Benchmarks come
in pairs, "<Work>/ours" and "<Work>/ref": our code and a well-known library
doing the same work. A user's wait that no outside program shares (a
panel's frame, a list's answer to a keystroke) runs alone as "<Work>/ours"
and is judged against its budget. The run ends with one table: "PAIR" lines
give every ratio (ours / ref: below 1 means ours is faster), "WAIT" lines
each wait in ms against its budget.

  NAME                run only the benchmarks whose name, or whose program's
                      name, contains NAME (case-insensitive); several NAMEs
                      add up, e.g. ./bench.sh md5 rtree
  --benchmark_OPTION  passed to every benchmark program that runs,
                      e.g. --benchmark_min_time=0.1
  -h, --help          show this text (without building)

Debian builds the benchmark library with its assertions on, so the library
would say "Library was built as DEBUG". That concerns its own bookkeeping
between timed batches, not the timed loops, which are compiled into our
Release programs; the programs leave the notice out.
EOF
}

names=()
options=()
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    --benchmark_*) options+=("$arg") ;;
    -*) echo "bench.sh: unknown option \"$arg\" (see ./bench.sh --help)" >&2; exit 2 ;;
    *) names+=("$arg") ;;
  esac
done

scripts/deps.sh packages.txt bench-packages.txt
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVOLIN_TESTS=OFF -DRAVOLIN_BENCH=ON
cmake --build build-bench

# The library's filter is a regular expression; NAME is plain text matched in
# any case, so each letter becomes a bracket of both cases.
filter_of() {
  local text=$1 out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [[ "$c" == [a-zA-Z] ]]; then
      out+="[${c,,}${c^^}]"
    elif [[ '.[]\*+?^$(){}|' == *"$c"* ]]; then
      out+="\\$c"
    else
      out+="$c"
    fi
  done
  printf '%s' "$out"
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=()
ran=0
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  program=${b##*/}
  filter=()
  if [ ${#names[@]} -gt 0 ]; then
    whole=0
    parts=()
    list=$("$b" --benchmark_list_tests 2>/dev/null | tr '[:upper:]' '[:lower:]')
    for name in "${names[@]}"; do
      lower=${name,,}
      if [[ "${program#bench_}" == *"$lower"* ]]; then
        whole=1
      elif grep -qF -- "$lower" <<< "$list"; then
        parts+=("$(filter_of "$name")")
      fi
    done
    if [ "$whole" -eq 0 ]; then
      [ ${#parts[@]} -gt 0 ] || continue
      joined=$(IFS='|'; printf '%s' "${parts[*]}")
      filter=(--benchmark_filter="$joined")
    fi
  fi
  ran=$((ran + 1))
  echo "== $program" | tee -a "$log"
  "$b" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true ${filter[@]+"${filter[@]}"} ${options[@]+"${options[@]}"} \
    | tee -a "$log" || failed+=("$program")
done

if [ "$ran" -eq 0 ]; then
  echo "bench.sh: no benchmark matches ${names[*]} (./bench.sh --help)" >&2
  exit 1
fi

echo
echo "==== Every pair (times are medians; ratio = ours / ref, below 1: ours is faster)"
echo "==== PAIR: ours against a peer library; WAIT: a user's wait against its budget (ms on two cores)"
grep -E '^(== |PAIR |WAIT )' "$log"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi

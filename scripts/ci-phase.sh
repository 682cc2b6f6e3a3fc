# Sourced by test.sh and fuzz.sh. With RAVOLIN_CI_TIMES naming a file
# (scripts/ci-time.sh sets it), ci_phase NAME appends the end of a phase:
# NAME, the wall clock and the CPU time of the finished child processes.
# "times" runs in this shell: in a $(...) subshell it would count nothing.
ci_phase() {
  [ -n "${RAVOLIN_CI_TIMES:-}" ] || return 0
  times > "$RAVOLIN_CI_TIMES.cpu"
  echo "$1 $(date +%s.%N) $(tail -n 1 "$RAVOLIN_CI_TIMES.cpu")" >> "$RAVOLIN_CI_TIMES"
}

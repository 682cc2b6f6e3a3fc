#!/usr/bin/env bash
# Times the CI run (.ci/run) as a small CI machine sees it: a clean clone of
# a commit, an empty compiler cache, two cores (taskset), CI=true. Prints the
# wall and CPU time of each phase (install, configure, build, tests, fuzz) as
# the table CONTRIBUTING.md keeps, then the tests that came closest to their
# time-outs.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/ci-time.sh [--cores LIST] [--keep] [--write] [COMMIT]

  COMMIT    what to clone and time (default HEAD)
  --cores   the CPUs the run may use, as taskset takes them (default 0,1)
  --keep    keep the clone and its build folders (printed at the end)
  --write   also put the table into CONTRIBUTING.md, between its
            "ci-time" markers
EOF
}

cores=0,1
keep=false
write=false
commit=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --keep) keep=true; shift ;;
    --write) write=true; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "ci-time.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) commit=$1; shift ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
sha=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/ravolin-ci-time.XXXXXX")
cleanup() { $keep || rm -rf "$work"; }
trap cleanup EXIT

git clone -q --no-hardlinks "$repo" "$work/src"
git -C "$work/src" checkout -q --detach "$sha"
mkdir "$work/ccache"

echo "ci-time.sh: .ci/run of ${sha:0:12} on CPUs $cores (log: $work/ci.log)"
start=$(date +%s.%N)
status=0
# An empty cache of its own, so that nothing is reused but ccache still runs
# as it does on a CI machine that has it installed.
env CI=true CCACHE_DIR="$work/ccache" RAVOLIN_CI_TIMES="$work/phases" \
  /usr/bin/time -f "%e %U %S" -o "$work/total" \
  taskset -c "$cores" "$work/src/.ci/run" > "$work/ci.log" 2>&1 || status=$?
end=$(date +%s.%N)

# Phases: each line ends one ("NAME WALL USERmS.SSSs SYSmS.SSSs"); a "start"
# line opens a script. Fuzz's own install is counted with the install.
python3 - "$work/phases" "$work/total" "$start" "$end" "$status" "$sha" > "$work/table" <<'EOF'
import re, sys, datetime
phases, total, start, end, status, sha = sys.argv[1:]
def secs(t):
    m = re.fullmatch(r"(\d+)m([\d.]+)s", t)
    return int(m.group(1)) * 60 + float(m.group(2))
wall = {}; cpu = {}
order = ["install", "configure", "build", "tests", "fuzz"]
prev = None
for line in open(phases):
    name, when, user, system = line.split()
    when = float(when); used = secs(user) + secs(system)
    if name != "start":
        wall[name] = wall.get(name, 0) + when - prev[0]
        cpu[name] = cpu.get(name, 0) + used - prev[1]
    prev = (when, used)
t_wall, t_user, t_sys = (float(x) for x in open(total).read().split()[-3:])
def mmss(s):
    return "%d min %02d s" % (s // 60, s % 60)
print("| phase | wall | CPU (user + system) |")
print("|---|---|---|")
for name in order:
    if name in wall:
        print("| %s | %s | %s |" % (name, mmss(wall[name]), mmss(cpu[name])))
print("| **.ci/run** | **%s** | %s (%d s user + %d s system) |"
      % (mmss(t_wall), mmss(t_user + t_sys), t_user, t_sys))
print()
print("Measured %s UTC on commit %s by `scripts/ci-time.sh`%s."
      % (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), sha[:12],
         "" if status == "0" else " (the run FAILED, exit status %s)" % status))
EOF

echo
cat "$work/table"

# The tests nearest their time-outs: a test that needs more than a third of
# its time-out alone on two cores has too little room under load.
if [ -d "$work/src/build-asan" ]; then
  echo
  echo "Tests by their share of the time-out (above a third is tight):"
  (cd "$work/src/build-asan" && ctest --show-only=json-v1) > "$work/tests.json"
  python3 - "$work/ci.log" "$work/tests.json" <<'EOF'
import json, re, sys
log, tests = sys.argv[1:]
limit = {}
for t in json.load(open(tests))["tests"]:
    for p in t.get("properties", []):
        if p["name"] == "TIMEOUT":
            limit[t["name"]] = float(p["value"])
rows = []
for line in open(log, errors="replace"):
    m = re.search(r"Test +#\d+: (\S+) \.*\s*(\**\w[\w ]*?)\s+([\d.]+) sec", line)
    if m:
        name, result, took = m.group(1), m.group(2), float(m.group(3))
        rows.append((took / limit.get(name, 1500), took, name, result))
rows.sort(reverse=True)
for share, took, name, result in rows[:15]:
    print("  %5.1f s of %4.0f s  %-60s %s%s" % (took, took / share, name, result,
          "  TIGHT" if share > 1 / 3 else ""))
EOF
fi

if $write; then
  python3 - "$repo/CONTRIBUTING.md" "$work/table" <<'EOF'
import sys
path, table = sys.argv[1:]
text = open(path).read()
begin, end = "<!-- ci-time -->", "<!-- /ci-time -->"
a, b = text.index(begin) + len(begin), text.index(end)
open(path, "w").write(text[:a] + "\n" + open(table).read() + text[b:])
EOF
  echo "ci-time.sh: table written into CONTRIBUTING.md"
fi
$keep && echo "ci-time.sh: kept $work"
exit "$status"

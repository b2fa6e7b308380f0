#!/usr/bin/env bash
# Runs the same benchmarks built at two commits, in turn, in one sitting, and
# prints each figure's ratio after/before as the best and the median of the
# runs.
#
#   bench/compare_commits.sh [--runs N] [--out DIR] BEFORE_BIN AFTER_BIN BENCH[@FILTER]...
#
# BEFORE_BIN and AFTER_BIN are folders holding the benchmark programs built at
# each commit (copied out of a build tree configured as setup.sh configures
# build/, so that the two differ only by the code). Every BENCH is a program
# in both folders, with an optional Google Benchmark filter after "@". Each
# run starts the before and the after program one after the other, the
# before first in odd runs and the after first in even ones, so that a
# change of load over the sitting falls on both sides; the load average is
# noted beside every program run. The programs' JSON output and the notes go
# to DIR (default: a new temporary folder).
#
# Figures: each benchmark's real time and every counter it reports, as the
# best and the median of the runs: the best is the lowest for a time or a
# count and the highest for a rate (a counter named *_per_second). For a time
# a ratio over 1 is a slowdown; for a rate a ratio under 1 is.
set -euo pipefail

runs=3
out=""
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d;s/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -lt 3 ]; then
  echo "usage: $0 [--runs N] [--out DIR] BEFORE_BIN AFTER_BIN BENCH[@FILTER]..." >&2
  exit 2
fi
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
shift 2
[ -n "$out" ] || out=$(mktemp -d /tmp/kandro-compare-XXXXXX)
mkdir -p "$out"
for spec in "$@"; do
  for side in "$before" "$after"; do
    if [ ! -x "$side/${spec%%@*}" ]; then
      echo "compare_commits: no program ${spec%%@*} in $side" >&2
      exit 2
    fi
  done
done

run_one() {
  local label=$1 dir=$2 spec=$3 run=$4
  local name=${spec%%@*} args=()
  [ "$spec" != "$name" ] && args+=("--benchmark_filter=${spec#*@}")
  local json="$out/$name.$label.$run.json"
  echo "$name $label run $run: load $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/load.txt"
  "$dir/$name" "${args[@]}" --benchmark_format=json --benchmark_out="$json" \
    --benchmark_out_format=json >"$out/$name.$label.$run.log" 2>&1 || {
    echo "compare_commits: $name ($label, run $run) failed; see $out/$name.$label.$run.log" >&2
    exit 1
  }
}

for run in $(seq 1 "$runs"); do
  for spec in "$@"; do
    if [ $((run % 2)) -eq 1 ]; then
      run_one before "$before" "$spec" "$run"
      run_one after "$after" "$spec" "$run"
    else
      run_one after "$after" "$spec" "$run"
      run_one before "$before" "$spec" "$run"
    fi
  done
done

python3 - "$out" "$runs" "$@" <<'EOF'
import json
import statistics
import sys

out, runs, specs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
SKIP = {"iterations", "repetitions", "repetition_index", "threads", "family_index",
        "per_family_instance_index", "cpu_time"}


def figures(path):
    with open(path) as f:
        doc = json.load(f)
    found = {}
    for b in doc["benchmarks"]:
        for key, value in b.items():
            if key in SKIP or not isinstance(value, (int, float)) or isinstance(value, bool):
                continue
            found[(b["name"], key)] = float(value)
    return found


print(f"{'figure':<60} {'before best/med':>22} {'after best/med':>22} {'after/before best/med':>22}")
for spec in specs:
    name = spec.split("@")[0]
    sides = {}
    for side in ("before", "after"):
        per_run = [figures(f"{out}/{name}.{side}.{r}.json") for r in range(1, runs + 1)]
        sides[side] = {k: [run[k] for run in per_run if k in run] for k in per_run[0]}
    for key, values in sides["before"].items():
        after = sides["after"].get(key)
        if not after:
            continue
        best = max if key[1].endswith("_per_second") else min
        b_min, b_med = best(values), statistics.median(values)
        a_min, a_med = best(after), statistics.median(after)
        ratio = lambda a, b: f"{a / b:.3f}" if b else "-"
        print(f"{name + ':' + key[0] + ':' + key[1]:<60} "
              f"{b_min:>10.4g} {b_med:>10.4g}  {a_min:>10.4g} {a_med:>10.4g}  "
              f"{ratio(a_min, b_min):>10} {ratio(a_med, b_med):>10}")
EOF
echo "outputs and loads: $out"

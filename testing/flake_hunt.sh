#!/usr/bin/env bash
# Hunts flaky tests: runs the tests of one build tree (all of them, or those
# a ctest regular expression picks) N times over with stress-ng loading the
# machine beside them, then prints every test that failed with how many of
# the runs it failed in. Not a part of ./test.sh; a developer runs it by hand
# after a change to waits, timers or threads, or to chase a reported flake.
#
#   testing/flake_hunt.sh [options] [TREE]     TREE: build (default), build-asan, build-tsan
#     -n N          runs (default 20)
#     -R REGEX      only the tests whose names match (ctest -R)
#     -E REGEX      leave out the tests whose names match (ctest -E)
#     -P PROGRAM    only the tests that PROGRAM runs (its file name, such as
#                   app_chat_test; may be given more than once)
#     -j JOBS       tests at once within a run (default: the processors)
#     --stress ARGS stress-ng's load (default "--cpu 16 --io 2"; "" for none)
#     --nice        run stress-ng at the lowest priority (on a shared machine)
#     --out DIR     where the logs go (default TREE/flake-hunt)
#
# Every run's ctest log is kept in DIR/run-<i>.log while it holds a failure,
# so a failure can be read with its output (ctest --output-on-failure). The
# sanitizer settings are those of ./test.sh. stress-ng (Debian's package
# stress-ng) runs for the whole hunt and is stopped when the hunt ends or is
# interrupted. The exit status is 0 when no run failed.
#
# Examples:
#   testing/flake_hunt.sh -n 50 -R '^PostVotesTest\.' build-asan
#   testing/flake_hunt.sh -n 20 --nice --stress "--cpu 8 --io 2" build
#   testing/flake_hunt.sh -n 20 -P app_root_screens_test -P app_chat_test build-asan
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

runs=20
include=""
exclude=""
programs=()
jobs=$(nproc)
stress="--cpu 16 --io 2"
nice_stress=0
out=""
tree=build
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -R) include=$2; shift 2 ;;
    -E) exclude=$2; shift 2 ;;
    -P) programs+=("$2"); shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --stress) stress=$2; shift 2 ;;
    --nice) nice_stress=1; shift ;;
    --out) out=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "flake_hunt: unknown option $1" >&2; exit 2 ;;
    *) tree=$1; shift ;;
  esac
done
[ -f "$tree/CTestTestfile.cmake" ] || { echo "flake_hunt: $tree is no configured build tree" >&2; exit 2; }
out=${out:-$tree/flake-hunt}
mkdir -p "$out"
rm -f "$out"/run-*.log "$out/failures.txt"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions=$PWD/testing/sanitizer/lsan.supp:print_suppressions=0"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

stress_pid=""
stop_stress() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null
    wait "$stress_pid" 2>/dev/null
    stress_pid=""
  fi
}
trap 'stop_stress; exit 130' INT TERM
trap stop_stress EXIT
if [ -n "$stress" ]; then
  command -v stress-ng >/dev/null || { echo "flake_hunt: stress-ng is not installed (apt-get install stress-ng)" >&2; exit 2; }
  # shellcheck disable=SC2086
  if [ "$nice_stress" -eq 1 ]; then
    nice -n 19 stress-ng $stress --quiet &
  else
    stress-ng $stress --quiet &
  fi
  stress_pid=$!
  echo "== stress-ng $stress (pid $stress_pid)"
fi

# The tests of the programs asked for, as ctest's list of test numbers.
if [ ${#programs[@]} -gt 0 ]; then
  numbers=$(ctest --test-dir "$tree" -N -V 2>/dev/null | awk -v want="${programs[*]}" '
    BEGIN { n = split(want, w, " "); for (i = 1; i <= n; i++) asked[w[i]] = 1 }
    /^[0-9]+: Test command: / { prog = $4; sub(/.*\//, "", prog); if (prog in asked) print $1 + 0 }
  ' | sort -n | uniq | paste -sd,)
  [ -n "$numbers" ] || { echo "flake_hunt: no tests of ${programs[*]} in $tree" >&2; exit 2; }
fi

filter=()
[ -n "${numbers:-}" ] && filter+=(-I "0,0,0,$numbers")
[ -n "$include" ] && filter+=(-R "$include")
[ -n "$exclude" ] && filter+=(-E "$exclude")
for ((i = 1; i <= runs; i++)); do
  log="$out/run-$i.log"
  ctest --test-dir "$tree" --output-on-failure -j "$jobs" "${filter[@]}" >"$log" 2>&1
  if grep -q "The following tests FAILED:" "$log"; then
    sed -n '/The following tests FAILED:/,$p' "$log" |
      sed -nE 's/^[[:space:]]+[0-9]+ - (.*) \((.*)\)$/\1 (\2)/p' >>"$out/failures.txt"
    echo "== run $i/$runs: $(sed -n '/The following tests FAILED:/,$p' "$log" | grep -cE '^[[:space:]]+[0-9]+ - ') failed (log: $log)"
  elif grep -q "100% tests passed" "$log"; then
    rm -f "$log"
    echo "== run $i/$runs: passed"
  else
    echo "== run $i/$runs: ctest did not finish its run (log: $log)"
    echo "(ctest did not finish, run $i)" >>"$out/failures.txt"
  fi
done
stop_stress

echo "== failures over $runs runs of $tree"
if [ -s "$out/failures.txt" ]; then
  sort "$out/failures.txt" | uniq -c | sort -rn
  exit 1
fi
echo "   none"

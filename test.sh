#!/usr/bin/env bash
# Runs every test: the sanitizer builds, the normal build, the acceptance
# scenarios (real app processes of the normal build, see
# testing/acceptance/), then each fuzz target over its seed corpus for a few
# seconds. The failures of every stage are listed again at the end, so the
# last lines of a run say what broke.
set -uo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
status=0
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Leaks inside system libraries at exit, which no frame of ours can be traced to.
export LSAN_OPTIONS="suppressions=$PWD/testing/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for dir in build-asan build-tsan build; do
  echo "== tests in $dir"
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    status=1
    {
      echo "== failed in $dir:"
      sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' ||
        echo "   (ctest failed before listing tests; see the $dir stage above)"
    } >>"$summary"
  fi
  rm -f "$log"
done
echo "== acceptance scenarios with build"
log=$(mktemp)
testing/acceptance/run.sh --build build 2>&1 | tee "$log"
if [ "${PIPESTATUS[0]}" -ne 0 ]; then
  status=1
  {
    echo "== failed acceptance scenarios (pictures and logs in build/acceptance/<scenario>/):"
    grep -E '^  failed: ' "$log" || echo "   (the suite failed before it ran; see the acceptance stage above)"
  } >>"$summary"
fi
rm -f "$log"
echo "== fuzz targets in build-fuzz"
if ! testing/fuzz_regression.sh build-fuzz 10; then
  status=1
  echo "== a fuzz target failed (see above)" >>"$summary"
fi
if [ "$status" -ne 0 ]; then
  echo "== summary of failures"
  cat "$summary"
fi
exit $status

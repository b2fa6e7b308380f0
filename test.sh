#!/usr/bin/env bash
# Runs every test: the sanitizer builds, the normal build, then each fuzz
# target over its seed corpus for a few seconds.
set -uo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
status=0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for dir in build-asan build-tsan build; do
  echo "== tests in $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done
echo "== fuzz targets in build-fuzz"
testing/fuzz_regression.sh build-fuzz 10 || status=1
exit $status

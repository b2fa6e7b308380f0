#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (./setup.sh makes build-fuzz/)
# over its seed corpus and then fuzzes it for a few seconds: a regression run
# that fails on any crash, leak, undefined behaviour or hang, not open-ended
# fuzzing, with a fixed seed so that a run can be repeated. New inputs go to a
# scratch folder, never into the checked-in seeds.
#
#   testing/fuzz_regression.sh [build-dir] [seconds per target]
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${2:-10}

# target binary (inside the build) | seed corpus | longest input
targets=(
  "pkg/frame/frame_decoders_fuzz|pkg/frame/fuzz/corpus|65536"
  "sdk/client/client_dispatch_fuzz|sdk/client/fuzz/corpus|262144"
  "app/client/shell_decoders_fuzz|app/client/fuzz/corpus|65536"
  "app/client/group_decoders_fuzz|app/client/fuzz/group_corpus|65536"
  "app/client/message_decoders_fuzz|app/client/fuzz/message_corpus|65536"
  "app/media/audio/ogg_reader_fuzz|app/media/audio/fuzz/corpus|65536"
  "app/media/video/annexb_split_fuzz|app/media/video/fuzz/corpus|65536"
  "app/encryption/qr_reading_fuzz|app/encryption/fuzz/corpus|65536"
)

if [ "${3:-}" = "--list" ]; then
  for t in "${targets[@]}"; do basename "${t%%|*}"; done
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# The targets run side by side (each is one process on one core), and their
# results are printed in the order of the list.
run_one() {
  local binary=$1 corpus=$2 maxlen=$3 name
  name=$(basename "$binary")
  mkdir -p "$scratch/$name"
  if "$build/$binary" -seed=1 -max_total_time="$seconds" -max_len="$maxlen" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$scratch/$name-" "$scratch/$name" "$corpus" \
    >"$scratch/$name.log" 2>&1; then
    echo ok >"$scratch/$name.status"
  else
    echo failed >"$scratch/$name.status"
  fi
}

status=0
for t in "${targets[@]}"; do
  IFS='|' read -r binary corpus maxlen <<<"$t"
  if [ -x "$build/$binary" ]; then
    run_one "$binary" "$corpus" "$maxlen" &
  fi
done
wait
for t in "${targets[@]}"; do
  IFS='|' read -r binary corpus maxlen <<<"$t"
  name=$(basename "$binary")
  if [ ! -x "$build/$binary" ]; then
    echo "fuzz: $name was not built in $build"
    status=1
    continue
  fi
  echo "== fuzz $name over $corpus for ${seconds}s"
  if [ "$(cat "$scratch/$name.status" 2>/dev/null)" != ok ]; then
    tail -n 60 "$scratch/$name.log"
    echo "fuzz: $name FAILED"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$scratch/$name.log" | tr '\n' ' '
    echo
  fi
done
exit $status

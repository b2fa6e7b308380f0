#!/usr/bin/env bash
# Checks that a clone of the repository at another path builds whatever the
# compiler cache holds, and is still served from it: the hazard is a
# precompiled header that one tree compiled (naming its own headers by their
# absolute paths) being handed to another tree, where every compile that
# really runs against it fails with "redefinition of ...".
#
# With a private cache of its own (the machine's cache is left alone), it
# clones the repository twice at two paths, configures each like setup.sh's
# build/ and builds the given test programs in the first clone, then in the
# second, and checks that the second was served every cached compile from the
# cache. Then it changes one source of each program in the second clone and
# builds again: those compiles run for real against the second clone's
# precompiled headers and must compile and link. Not part of ./test.sh; run it
# after a change to the precompiled headers or to the compiler cache settings.
#
#   testing/pch_cache_check.sh [options] [TARGET:SOURCE ...]
#     --rev REV     the commit to clone (default HEAD: commit what you check)
#     --work DIR    where the clones and the cache go (default a new folder
#                   under /tmp); an existing DIR must be empty
#     --keep        keep DIR afterwards (it is removed by default)
#     -j JOBS       compile jobs (default 4)
#   TARGET:SOURCE   a test program and one of its sources, relative to the
#                   repository (default one SDK client test program and one
#                   app test program, each with its own precompiled header)
#
# The exit status is 0 when both checks passed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
repo=$PWD

rev=HEAD
work=""
keep=0
jobs=4
programs=()
while [ $# -gt 0 ]; do
  case $1 in
    --rev) rev=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -j) jobs=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "pch_cache_check: unknown option $1" >&2; exit 2 ;;
    *:*) programs+=("$1"); shift ;;
    *) echo "pch_cache_check: \"$1\" is not TARGET:SOURCE" >&2; exit 2 ;;
  esac
done
if [ ${#programs[@]} -eq 0 ]; then
  programs=(client_calls_test:sdk/client/calls/call_dispatch_queue_test.cpp
    app_text_test:app/text/emoji_test.cpp)
fi
command -v ccache >/dev/null || { echo "pch_cache_check: ccache is not installed" >&2; exit 2; }
commit=$(git rev-parse --verify "$rev^{commit}") || exit 2

if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/pch-cache-check.XXXXXX)
elif [ -e "$work" ] && [ -n "$(ls -A "$work")" ]; then
  echo "pch_cache_check: $work is not empty" >&2
  exit 2
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
cleanup() {
  if [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "pch_cache_check: kept $work"
  fi
}
trap cleanup EXIT

export CCACHE_DIR=$work/ccache
mkdir -p "$CCACHE_DIR"
targets=()
for program in "${programs[@]}"; do targets+=("${program%%:*}"); done

# Two clones at paths of different lengths, so that no absolute path of one
# is valid in the other.
first=$work/first
second=$work/the-second-clone
for clone in "$first" "$second"; do
  git clone -q --no-checkout "$repo" "$clone" && git -C "$clone" checkout -q "$commit" || exit 2
  # The options of setup.sh's build/.
  cmake -S "$clone" -B "$clone/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DKANDRO_ONLY_FOLDERS= -DKANDRO_LIBRARY_ONLY_FOLDERS= >"$work/configure-$(basename "$clone").log" 2>&1 ||
    { echo "pch_cache_check: configuring $clone failed (see $work/configure-$(basename "$clone").log)" >&2; keep=1; exit 1; }
done

# One field of ccache's statistics since they were last zeroed.
cache_stat() { ccache --print-stats | awk -v key="$1" '$1 == key { print $2 }'; }
# Builds the targets in a clone; prints the seconds it took and the cache's
# hits and misses.
build() {
  local clone=$1 name=$2 start
  ccache -z >/dev/null
  start=$(date +%s)
  if ! cmake --build "$clone/build" -j "$jobs" --target "${targets[@]}" >"$work/$name.log" 2>&1; then
    echo "pch_cache_check: the $name build failed:" >&2
    grep -m 5 -E 'error|redefinition' "$work/$name.log" >&2
    echo "  (whole log: $work/$name.log)" >&2
    keep=1
    return 1
  fi
  hits=$(($(cache_stat direct_cache_hit) + $(cache_stat preprocessed_cache_hit)))
  misses=$(cache_stat cache_miss)
  echo "pch_cache_check: $name: $(($(date +%s) - start)) s, $hits cache hits, $misses misses"
}

status=0
build "$first" first || exit 1
build "$second" second || exit 1
if [ "$misses" -ne 0 ] || [ "$hits" -eq 0 ]; then
  echo "pch_cache_check: FAILED: the second clone was not served every compile from the cache" >&2
  status=1
fi

# A declaration, not a comment, so that the preprocessed source changes too
# and each changed source is compiled for real.
for program in "${programs[@]}"; do
  printf '\n[[maybe_unused]] static constexpr int kOnlyInTheSecondClone = 1;\n' \
    >>"$second/${program#*:}"
done
build "$second" changed || exit 1
if [ "$misses" -lt ${#programs[@]} ]; then
  echo "pch_cache_check: FAILED: the changed sources were not all compiled" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "pch_cache_check: passed"
exit $status

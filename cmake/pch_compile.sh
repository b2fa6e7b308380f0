#!/usr/bin/env bash
# The compiler launcher of the targets that make the tests' precompiled
# headers (see KandroCompilerCache.cmake):
#
#   pch_compile.sh SOURCE_DIR BUILD_DIR [LAUNCHER...] -- COMPILER ARGS...
#
# A precompiled header is compiled without the cache. A .gch names the
# headers it was made from by their absolute paths, while ccache keys its
# entries on paths relative to the tree: a .gch that another tree (a clone or
# a worktree elsewhere) left in the cache would be served here, and every
# compile that really ran against it would fail with "redefinition of ..."
# (GCC's #pragma once takes the other tree's headers for other files).
#
# Beside the .gch it writes <gch>.sum, a checksum that names no folder: of the
# header's preprocessed text without line markers and of the compile's
# arguments with the source and build folders taken out. ccache
# (pch_external_checksum) hashes that file instead of the .gch into the
# compiles that include the header, so that their objects are found in the
# cache from any tree as before. Every other compile of these targets runs
# through LAUNCHER (ccache) as usual.
#
# The checksum is taken of the headers as they are before the compile and
# again after it: a header saved while the .gch was being made would leave a
# .gch of the old text under the new text's checksum, and every object
# compiled against it would then be cached, and served to every tree, as if
# it had been compiled against the new text. When the two differ, the .gch is
# thrown away and the compile fails, to be run again.
set -euo pipefail

source_dir=$1
build_dir=$2
shift 2
launcher=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  # Without ccache the launcher is empty.
  [ -n "$1" ] && launcher+=("$1")
  shift
done
[ $# -gt 1 ] || { echo "pch_compile: no compiler after --" >&2; exit 2; }
shift

output=""
previous=""
for arg in "$@"; do
  [ "$previous" = "-o" ] && output=$arg
  previous=$arg
done
case $output in
  *.gch) ;;
  *) exec "${launcher[@]}" "$@" ;;
esac

# The compile as preprocessor only, without its output and dependency file
# options (the dependency file is the real compile's).
preprocess=()
skip=0
for arg in "$@"; do
  if [ "$skip" -eq 1 ]; then
    skip=0
    continue
  fi
  case $arg in
    -o | -MF | -MT | -MQ) skip=1 ;;
    -c | -MD | -MMD) ;;
    *) preprocess+=("$arg") ;;
  esac
done

checksum() {
  {
    # The form of the checksum: a change to what it covers makes every
    # earlier one stale.
    printf 'pch-sum 2\n'
    for arg in "$@"; do
      arg=${arg//"$build_dir"/<build>}
      printf '%s\n' "${arg//"$source_dir"/<source>}"
    done
    "${preprocess[@]}" -E -P
  } | sha256sum | cut -d ' ' -f 1
}

rm -f "$output.sum"
before=$(checksum "$@")
"$@"
after=$(checksum "$@")
if [ "$before" != "$after" ]; then
  rm -f "$output"
  echo "pch_compile: a header of $output changed while it was compiled; build again" >&2
  exit 1
fi
printf '%s\n' "$after" >"$output.sum.tmp"
mv -f "$output.sum.tmp" "$output.sum"

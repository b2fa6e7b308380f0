#!/usr/bin/env bash
# Checks the precompiled headers' launcher (cmake/pch_compile.sh) with a real
# compiler over a one-header tree:
#   - a .gch gets a checksum beside it that names neither folder, so the same
#     header in another tree gets the same checksum, and a changed header a
#     new one;
#   - a header saved while its .gch is being compiled leaves no .gch and no
#     checksum, and the compile fails (otherwise the .gch of the old text would
#     carry the new text's checksum into the compiler cache).
#
#   testing/pch_compile_test.sh [COMPILER]     (default g++)
set -uo pipefail
launcher=$(cd "$(dirname "$0")/.." && pwd)/cmake/pch_compile.sh
compiler=${1:-g++}
work=$(mktemp -d /tmp/pch-compile-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# make_tree DIR: a source folder with one header, and a build folder.
make_tree() {
  mkdir -p "$1/src" "$1/build"
  printf 'struct Layout { int a; };\n' >"$1/src/pch.h"
}
# compile DIR [COMPILER]: the header's .gch, through the launcher, as the
# build makes it.
compile() {
  local dir=$1 cc=${2:-$compiler}
  (cd "$dir/build" && "$launcher" "$dir/src" "$dir/build" "" -- \
    "$cc" -x c++-header -I "$dir/src" -c "$dir/src/pch.h" -o "$dir/build/pch.h.gch") 2>"$dir/err"
}

make_tree "$work/one"
make_tree "$work/two"
compile "$work/one" || fail "the first tree's header did not compile: $(cat "$work/one/err")"
compile "$work/two" || fail "the second tree's header did not compile: $(cat "$work/two/err")"
[ -s "$work/one/build/pch.h.gch" ] || fail "no .gch was made"
one=$(cat "$work/one/build/pch.h.gch.sum" 2>/dev/null)
two=$(cat "$work/two/build/pch.h.gch.sum" 2>/dev/null)
[ -n "$one" ] || fail "no checksum beside the .gch"
[ "$one" = "$two" ] || fail "the same header in two trees has two checksums ($one, $two)"

printf 'struct More { long b; };\n' >>"$work/two/src/pch.h"
compile "$work/two" || fail "the changed header did not compile: $(cat "$work/two/err")"
changed=$(cat "$work/two/build/pch.h.gch.sum" 2>/dev/null)
[ -n "$changed" ] && [ "$changed" != "$one" ] || fail "a changed header kept its checksum"

# A compiler that saves the header while it compiles it.
cat >"$work/saving-cc" <<SAVE
#!/usr/bin/env bash
for arg in "\$@"; do
  if [ "\$arg" = "-o" ]; then
    "$compiler" "\$@" || exit
    printf 'struct Later { char c; };\n' >>"$work/three/src/pch.h"
    exit 0
  fi
done
exec "$compiler" "\$@"
SAVE
chmod +x "$work/saving-cc"
make_tree "$work/three"
if compile "$work/three" "$work/saving-cc"; then
  fail "a header saved during its compile was taken"
fi
grep -q "changed while it was compiled" "$work/three/err" || fail "no word of the changed header: $(cat "$work/three/err")"
[ ! -e "$work/three/build/pch.h.gch" ] || fail "the .gch of the old text was left"
[ ! -e "$work/three/build/pch.h.gch.sum" ] || fail "a checksum was left for the .gch of the old text"

if [ "$failures" -eq 0 ]; then
  echo "pch_compile_test: passed"
fi
[ "$failures" -eq 0 ]

#!/bin/sh
# The app reaches the SDK only through its C interface, and only the client
# wrapper (the files of app/client itself) calls it. Fails, naming the lines,
# when an app file breaks that:
#  - outside app/client: any include of sdk/mobile/kandro.h or call of a
#    Kandro_ function;
#  - in app code (tests and their fixtures aside): any SDK header other than
#    sdk/mobile/kandro.h.
# Usage: sdk_boundary_check.sh <source root>
set -eu
root=${1:?source root}
cd "$root"
status=0

sources=$(find app -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
is_test() {
  case $1 in
    *_test.cpp | *_fixture.h | *test_support*.h | */fuzz/*) return 0 ;;
    *) return 1 ;;
  esac
}
in_client() {
  case $1 in
    app/client/*/*) return 1 ;;
    app/client/*) return 0 ;;
    *) return 1 ;;
  esac
}

for f in $sources; do
  if ! in_client "$f"; then
    # Q_IMPORT_QML_PLUGIN names QML plugins, not SDK functions.
    hits=$(grep -nE '#include "sdk/mobile/kandro\.h"|\bKandro_[A-Za-z0-9]+ *\(' "$f" |
      grep -v 'Q_IMPORT_QML_PLUGIN' || true)
    if [ -n "$hits" ]; then
      echo "$f: the C interface is called only by app/client:"
      echo "$hits"
      status=1
    fi
  fi
  if ! is_test "$f"; then
    hits=$(grep -nE '#include "sdk/' "$f" | grep -v '"sdk/mobile/kandro\.h"' || true)
    if [ -n "$hits" ]; then
      echo "$f: app code includes only the SDK's C interface header:"
      echo "$hits"
      status=1
    fi
  fi
done
exit $status

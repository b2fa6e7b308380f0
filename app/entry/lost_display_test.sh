#!/usr/bin/env bash
# The app's display goes away under it (the X server dies, the desktop
# session ends): the app must end with Qt's status for a broken connection
# (1), at once, and not die on its way out (a corrupted heap, a sanitizer
# report) with its threads still running.
# Usage: lost_display_test.sh KANDRO
set -u
program=$1
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "lost_display_test: $*" >&2; sed 's/^/  app: /' "$work/out" >&2; exit 1; }

export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
: >"$work/out"

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(tr -d '\n' <"$work/display")

dbus-run-session -- "$program" >"$work/out" 2>&1 &
app=$!
# Its window up, then a moment for what it starts after the first frame
# (the client's connection attempts, the emoji catalogue's thread).
for _ in $(seq 600); do
  xdotool search --name '^Kandro' >/dev/null 2>&1 && break
  kill -0 "$app" 2>/dev/null || fail "the app ended before its window showed"
  sleep 0.1
done
xdotool search --name '^Kandro' >/dev/null 2>&1 || fail "no window within 60 s"
sleep 2

kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=""
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "still running 30 s after its display went away"
wait "$app"
status=$?
app=""
grep -q "The X11 connection broke" "$work/out" || fail "the app did not see its display go (status $status)"
if grep -Eq "AddressSanitizer|LeakSanitizer|runtime error|malloc|double free|corrupted|Aborted|Segmentation" "$work/out"; then
  fail "it died on its way out (status $status)"
fi
[ "$status" -eq 1 ] || fail "it ended with status $status where 1 was expected"
echo "lost_display_test: passed"

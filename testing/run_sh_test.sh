#!/usr/bin/env bash
# ./run.sh (the path given) against stand-ins for its programs: a name the
# sign-up refuses starts nothing, a second run
# for a name whose app runs starts no second app on that data folder (another
# name's app starts), and a run that ends leaves alone a server.pid that
# names another server. The stand-ins tell the test what they are through a
# FIFO.
set -euo pipefail
run_sh=$1

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "run_sh_test: $*" >&2
  for f in "$work"/*.out; do
    [ -f "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; } >&2
  done
  exit 1
}

tree=$work/tree
mkdir -p "$tree/cmake" "$tree/build/bin" "$work/bin" "$work/data"
cp "$run_sh" "$tree/run.sh"
echo 'jobs=1' >"$tree/cmake/build_jobs.sh"
# The build is there already.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
events=$work/events
mkfifo "$events"
exec 3<>"$events"

# A program that says it started and then waits until it is stopped.
stand_in() {
  local name=$1 before=$2
  cat >"$tree/build/bin/$name" <<EOF
#!/usr/bin/env bash
$before
echo "$name \$\$ \$*" >"\$EVENTS"
trap 'kill \$! 2>/dev/null; exit 0' TERM INT
sleep infinity &
wait
EOF
  chmod +x "$tree/build/bin/$name"
}
stand_in kandro-test-service 'echo "ws 127.0.0.1:8443"; echo ready'
stand_in kandro ''
printf '#!/bin/sh\ncat >/dev/null\n' >"$tree/build/bin/kandro-dev-sign-in"
chmod +x "$work/bin/cmake" "$tree/build/bin/kandro-dev-sign-in"

export HOME=$work XDG_DATA_HOME=$work/data PATH=$work/bin:$PATH EVENTS=$events
server_dir=$work/data/kandro-dev-server

# The next event, in $event: "<program> <pid> <arguments>"; its pid, in
# $event_pid, is stopped at the end.
next_event() {
  read -r -t 60 -u 3 event || fail "no word from the programs (waiting for $1)"
  event_pid=$(cut -d ' ' -f 2 <<<"$event")
  pids+=("$event_pid")
}

# A name the sign-up would refuse starts nothing and says the sign-up's rule.
while IFS='|' read -r name says; do
  status=0
  timeout 60 "$tree/run.sh" --as "$name" >"$work/name.out" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "--as \"$name\" ended with $status"
  grep -qF "$says" "$work/name.out" || fail "--as \"$name\" did not say: $says"
done <<'NAMES'
ab|Username must be 3-32 characters
abcdefghijklmnopqrstuvwxyz0123456|Username must be 3-32 characters
carol.k|Only lowercase letters, digits, and '_' are allowed
Bob|Only lowercase letters, digits, and '_' are allowed
_bob|Username can't start or end with '_'
NAMES
if read -r -t 0 -u 3; then
  next_event more
  fail "a refused name started something: $event"
fi

# alice's run: the server, then her app.
"$tree/run.sh" >"$work/alice.out" 2>&1 &
alice_run=$!
pids+=("$alice_run")
next_event server
[[ $event == "kandro-test-service "* ]] || fail "the server did not come first: $event"
server_pid=$event_pid
next_event "alice's app"
[[ $event == "kandro "*"--data-dir $server_dir/instances/alice"* ]] || fail "not alice's: $event"
alice_app=$event_pid

# A second run for alice starts no app and says why.
status=0
timeout 60 "$tree/run.sh" >"$work/second.out" 2>&1 || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "the second run for alice ended with $status"
grep -q '^run: ' "$work/second.out" || fail "the second run said nothing"
if read -r -t 0 -u 3; then
  next_event more
  fail "the second run started something: $event"
fi

# bob's app starts beside hers, on the same server.
"$tree/run.sh" --as bob >"$work/bob.out" 2>&1 &
bob_run=$!
pids+=("$bob_run")
next_event "bob's app"
[[ $event == "kandro "*"--data-dir $server_dir/instances/bob"* ]] || fail "not bob's: $event"
kill "$event_pid"
wait "$bob_run" || true
[ "$(cat "$server_dir/server.pid")" = "$server_pid" ] || fail "bob's run changed server.pid"

# Another server has taken over server.pid meanwhile: when alice's run ends,
# it stops its own server and leaves the other's file.
"$tree/build/bin/kandro-test-service" >/dev/null &
next_event "the other server"
other_pid=$event_pid
echo "$other_pid" >"$server_dir/server.pid"
kill "$alice_app"
wait "$alice_run" || true
[ "$(cat "$server_dir/server.pid" 2>/dev/null)" = "$other_pid" ] ||
  fail "alice's run took away the other server's server.pid"
! kill -0 "$server_pid" 2>/dev/null || fail "alice's run left its server running"
echo "run_sh_test: ok"

#!/usr/bin/env bash
# Starts Kandro on this machine: a local server on 127.0.0.1 (unless one runs
# already) and the app signed in to it.
#
#   ./run.sh            the app as alice
#   ./run.sh --as bob   a second app, as bob, with its own data, settings and
#                       secrets, against the same server
#   ./run.sh --as moderator
#                       the app of the server's moderation account, which the
#                       reports made in the other apps go to
#
# The server keeps its accounts in $XDG_DATA_HOME/kandro-dev-server (by default
# ~/.local/share/kandro-dev-server) and puts the mails it sends (the
# confirmation link of a new account, ...) in mail/ there; each app instance
# keeps everything under instances/<name> there, never in your own Kandro
# settings or keyring.
# Ctrl+C stops what this run started.
set -euo pipefail
cd "$(dirname "$0")"

# The demo accounts of the local server. Local use only.
declare -A demo_passwords=([alice]=alice-demo-pass [bob]=bob-demo-pass
  [moderator]=moderator-demo-pass)
# The account the server names to the apps as its moderation account.
moderation=moderator

usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
}

name=alice
while [ $# -gt 0 ]; do
  case "$1" in
    --as)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "run: --as needs a name" >&2; exit 2; }
      name=$2
      shift 2
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      echo "run: unknown argument \"$1\" (see ./run.sh --help)" >&2
      exit 2
      ;;
  esac
done
# The sign-up's rules for a user name (the app checks the rest: reserved and
# blocked names).
if ! [[ $name =~ ^[a-z0-9_]{3,32}$ ]]; then
  if ((${#name} < 3 || ${#name} > 32)); then
    echo "run: \"$name\": Username must be 3-32 characters" >&2
  else
    echo "run: \"$name\": Only lowercase letters, digits, and '_' are allowed" >&2
  fi
  exit 2
elif [[ $name == _* || $name == *_ ]]; then
  echo "run: \"$name\": Username can't start or end with '_'" >&2
  exit 2
fi

# --- build -----------------------------------------------------------------
if [ ! -d build ]; then
  ./setup.sh
else
  . cmake/build_jobs.sh
  cmake --build build -j "$jobs" --target kandro kandro-test-service kandro-dev-sign-in kandro-share
fi

# The programs, wherever the build put them.
program() {
  local found
  # The newest, should an older build have left a copy in a former folder.
  found=$(find build -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' -printf '%T@ %p\n' |
    sort -nr | head -n 1 | cut -d ' ' -f 2-)
  [ -n "$found" ] || { echo "run: $1 is not in build/; run ./setup.sh" >&2; exit 1; }
  echo "$found"
}
app=$(program kandro)
service=$(program kandro-test-service)
sign_in=$(program kandro-dev-sign-in)
share=$(program kandro-share 2>/dev/null) || share=""

server_dir=${XDG_DATA_HOME:-$HOME/.local/share}/kandro-dev-server
instance=$server_dir/instances/$name
mkdir -p "$server_dir" "$instance"
chmod 700 "$server_dir" "$instance"

# An app already running on this instance's data folder (its pid): a second
# one would share its database, settings and secrets.
running_app() {
  local cmdline pid i
  local -a args
  for cmdline in /proc/[0-9]*/cmdline; do
    pid=${cmdline#/proc/}
    pid=${pid%/cmdline}
    [ "$pid" != "$$" ] || continue
    mapfile -d '' -t args 2>/dev/null <"$cmdline" || continue
    for ((i = 1; i + 1 < ${#args[@]}; i++)); do
      if [ "${args[i]}" = --data-dir ] && [ "${args[i + 1]}" = "$instance" ]; then
        echo "$pid"
        return 0
      fi
    done
  done
  return 1
}
if app_pid=$(running_app); then
  echo "run: the app for $name runs already (pid $app_pid) on $instance; use its window," \
    "or quit it before starting it again" >&2
  exit 1
fi

server_pid=""
stop_all() {
  trap - INT TERM EXIT
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  # Only the record of this run's server: another run may have started one
  # since and written its own.
  if [ -n "$server_pid" ] && [ "$(cat "$server_dir/server.pid" 2>/dev/null)" = "$server_pid" ]; then
    rm -f "$server_dir/server.pid"
  fi
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- the local server ------------------------------------------------------
running_server() {
  local pid
  pid=$(cat "$server_dir/server.pid" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q kandro-test-service
}

if running_server; then
  echo "run: using the local server already running (pid $(cat "$server_dir/server.pid"))"
else
  accounts=()
  for user in "${!demo_passwords[@]}"; do
    accounts+=(--account "$user:${demo_passwords[$user]}")
  done
  log=$server_dir/server.log
  "$service" --data "$server_dir/state" --mail-dir "$server_dir/mail" --default-ports \
    --moderation "$moderation" "${accounts[@]}" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 300); do
    grep -qx ready "$log" && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
      server_pid=""
      echo "run: the local server did not start:" >&2
      sed 's/^/  /' "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
  grep -qx ready "$log" || { echo "run: the local server did not get ready; see $log" >&2; exit 1; }
  # Written once it serves: a server that did not start (another took the
  # ports) never replaces the record of the one that runs.
  echo "$server_pid" >"$server_dir/server.pid"
  echo "run: local server started (pid $server_pid), serving:"
  grep -E '^(ws|h2|grpc|quic|h3) ' "$log" | sed 's/^/  /'
  grep -E '^kandro-test-service: ' "$log" | sed 's/^/  /' || true
  echo "run: the server's mails (confirmation links) go to $server_dir/mail"
fi

# --- the app instance ------------------------------------------------------
# Its own settings: this local server, without certificate checks (the server
# makes a new self-signed certificate at every start), signing in as $name.
settings=$instance/config/kandro/kandro.ini
mkdir -p "$(dirname "$settings")"
ini_set() {
  local key=$1 value=$2
  [ -f "$settings" ] || printf '[General]\n' >"$settings"
  grep -q '^\[General\]' "$settings" || sed -i '1i [General]' "$settings"
  if grep -q "^$key=" "$settings"; then
    sed -i "s|^$key=.*|$key=$value|" "$settings"
  else
    sed -i "/^\[General\]/a $key=$value" "$settings"
  fi
}
ini_set kandro_saved_addr localhost
ini_set kandro_saved_selfId "$name"
ini_set kandro_saved_skipTls true
ini_set kandro_saved_transport auto
ini_set kandro_auto_connect true

password=${demo_passwords[$name]:-}
if [ -n "$password" ]; then
  printf '%s\n' "$password" |
    "$sign_in" --server 127.0.0.1:8443 --user "$name" --keychain "$instance/data/kandro/keychain.json" ||
    echo "run: could not sign $name in ahead; the app asks for the password" >&2
  echo "run: starting the app as $name (password \"$password\")"
else
  echo "run: starting the app for $name: not a demo account, so it asks for the password"
fi

# The share tool finds this instance's outbox and socket by its folder.
if [ -n "$share" ]; then
  echo "run: to share files or text with this app: $share --data-dir $instance FILE..."
fi
echo "run: Ctrl+C stops the app$([ -n "$server_pid" ] && echo " and the local server")"
# The instance keeps its secrets in the owner-only file store of its own data
# folder: with no session bus to reach, the app does not use the desktop
# keyring (nor desktop notifications). It runs in the foreground, so Ctrl+C
# reaches it; the traps then stop the server.
DBUS_SESSION_BUS_ADDRESS="unix:path=$instance/no-session-bus" "$app" --data-dir "$instance" || true

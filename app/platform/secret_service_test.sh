#!/bin/sh
# Runs the Secret Service test binary ($1) against a private session bus and
# keyring daemon in a temporary home, so that the user's own keyring is never
# touched. Without dbus-run-session, gdbus or gnome-keyring-daemon the binary
# runs with a bus address that leads nowhere and skips the keyring tests.
set -eu
test_binary="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if command -v dbus-run-session >/dev/null && command -v gdbus >/dev/null &&
  command -v gnome-keyring-daemon >/dev/null; then
  export KANDRO_PRIVATE_KEYRING=1
  # The daemon runs in the foreground as our child, unlocked with a throwaway
  # password; the tests start once it owns the Secret Service name (so the
  # bus never starts a second, locked daemon), and it is stopped afterwards.
  exec dbus-run-session -- sh -c '
    printf test | gnome-keyring-daemon --foreground --unlock --components=secrets \
      >/dev/null 2>&1 &
    daemon=$!
    status=0
    if gdbus wait --session --timeout 30 org.freedesktop.secrets; then
      "$0" || status=$?
    else
      status=1
    fi
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    exit $status' "$test_binary"
fi
export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus"
exec "$test_binary"

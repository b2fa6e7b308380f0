#!/usr/bin/env bash
# A call between two clients on the loopback service over a lossy, slow link:
# in a fresh network namespace whose loopback carries netem (5 % loss, 50 ms
# delay with 10 ms jitter), 60 s of 30 frames/s video and 50 audio units/s
# both ways, then 20 s more with netem lifted. Prints what each side
# received every 5 s and both calls' summaries.
#
#   testing/netem/call_under_loss.sh [build dir] [--mode quic|ws]
#
# Exits 3 with the reason when the namespace or netem cannot be set up.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
shift || true
tool="$build/testing/netem/kandro-call-under-loss"
if [[ ! -x "$tool" ]]; then
  echo "call_under_loss: $tool is not built (cmake --build $build --target kandro-call-under-loss)" >&2
  exit 2
fi
for cmd in unshare ip tc; do
  if ! command -v "$cmd" >/dev/null; then
    echo "call_under_loss: '$cmd' is missing (iproute2 / util-linux)" >&2
    exit 3
  fi
done

# Inside the namespace: bring up lo, put netem on it and run the call; the
# tool lifts netem itself when the impaired stretch ends.
# shellcheck disable=SC2016  # expanded inside the namespace's shell
inner='
set -euo pipefail
ip link set lo up
if ! err=$(tc qdisc add dev lo root netem loss 5% delay 50ms 10ms 2>&1); then
  echo "call_under_loss: netem cannot be set on this machine: $err" >&2
  echo "call_under_loss: $0 --service-loss 5 runs the call with the service dropping 5 % of the media instead" >&2
  exit 3
fi
exec "$0" --netem --impaired-seconds 60 --clear-seconds 20 "$@"
'
if [[ "$(id -u)" == 0 ]]; then
  ns=(unshare -n)
else
  ns=(unshare -rn)
fi
if ! "${ns[@]}" true 2>/dev/null; then
  echo "call_under_loss: a network namespace cannot be made here (${ns[*]} failed)" >&2
  exit 3
fi
exec "${ns[@]}" bash -c "$inner" "$tool" "$@"

"""Idle CPU of a real kandro under Xvfb (the acceptance suite's world: the
local server, a virtual screen, a session bus), signed in with chats open.

    testing/acceptance/run.sh --extra bench/app idle_cpu

Prints, for alice's app: the share of one core it used over 60 s with four
chats opened once and the last one left open, per thread, and how many times
a second its main thread was woken (an idle app's main thread should sleep
until something happens: a running animation wakes it 60 times a second,
the stall meter's ping 5 times); the same for
30 s right after its start with no chat opened (the baseline of the same
run) and the ratio of the two. Goal: at most 0.5 % of a core with chats open.
"""

import os
import subprocess
import time

from harness import person
from harness.scenario import scenario

TICKS = os.sysconf("SC_CLK_TCK")
PEERS = ("bob", "carol", "dave", "erin")


# The world runs in a PID namespace of its own while /proc is the machine's:
# a proc of the namespace, mounted in the world's private /tmp, names its
# processes by the numbers the harness knows.
PROC = "/tmp/bench-proc"


def _mount_proc():
    if not os.path.isdir(os.path.join(PROC, "self")):
        os.makedirs(PROC, exist_ok=True)
        subprocess.run(["mount", "-t", "proc", "proc", PROC], check=True)


def _cpu_ticks(path):
    with open(path) as f:
        text = f.read()
    # comm may hold blanks; the fields after it are fixed.
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return comm, int(fields[11]) + int(fields[12])


def _threads(pid):
    out = {}
    for tid in os.listdir(f"{PROC}/{pid}/task"):
        try:
            comm, ticks = _cpu_ticks(f"{PROC}/{pid}/task/{tid}/stat")
        except OSError:
            continue
        out[tid] = (comm, ticks)
    return out


def _wakes(pid):
    """How often the main thread has been switched in: each wake of an idle
    thread is one (voluntary) switch, each preemption one more."""
    count = 0
    with open(f"{PROC}/{pid}/task/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                count += int(line.split()[1])
    return count


def measure(world, app, seconds, label):
    _mount_proc()
    pid = app.pid
    before = _threads(pid)
    _, total0 = _cpu_ticks(f"{PROC}/{pid}/stat")
    wakes0 = _wakes(pid)
    started = time.monotonic()
    time.sleep(seconds)  # a measurement, not a wait for a state
    elapsed = time.monotonic() - started
    _, total1 = _cpu_ticks(f"{PROC}/{pid}/stat")
    wakes = (_wakes(pid) - wakes0) / elapsed
    after = _threads(pid)
    share = 100.0 * (total1 - total0) / TICKS / elapsed
    per_name = {}
    for tid, (comm, ticks) in after.items():
        used = ticks - before.get(tid, (comm, 0))[1]
        # Threads the app does not name share the program's name.
        name = "main" if tid == str(pid) else comm
        per_name[name] = per_name.get(name, 0) + used
    busiest = sorted(per_name.items(), key=lambda kv: -kv[1])[:6]
    threads = ", ".join(f"{name} {100.0 * t / TICKS / elapsed:.2f} %" for name, t in busiest if t)
    line = (f"{label}: {share:.2f} % of a core over {elapsed:.0f} s, the main thread woken "
            f"{wakes:.1f} times a second ({threads or 'no thread ran'})")
    world.log(line)
    print(line, flush=True)
    return share, wakes


@scenario(accounts=("alice",) + PEERS, timeout=400)
def idle_cpu(world):
    """Idle CPU of an app signed in with chats open, against its own start."""
    alice = world.app("alice").start(signed_in=True)
    alice.bring_to_front()
    person.wait_connection_state(alice, "Connected")
    person.open_tab(alice, "Chats")
    baseline, baseline_wakes = measure(world, alice, 30, "baseline, chat list only")
    for peer in PEERS:
        person.new_chat(alice, peer)
        person.send_text(alice, f"Hello {peer}")
    subject, wakes = measure(world, alice, 60, f"idle with {len(PEERS)} chats opened, one open")
    ratio = subject / baseline if baseline > 0 else float("inf")
    wake_ratio = wakes / baseline_wakes if baseline_wakes > 0 else float("inf")
    summary = (f"idle CPU {subject:.2f} % of a core (goal <= 0.5 %), "
               f"{ratio:.2f} x the baseline's {baseline:.2f} %; main thread woken "
               f"{wakes:.1f} times a second, {wake_ratio:.2f} x the baseline's {baseline_wakes:.1f}")
    world.log(summary)
    print(summary, flush=True)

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

import time

import proc_figures
from proc_figures import TICKS
from harness import person
from harness.scenario import scenario

PEERS = ("bob", "carol", "dave", "erin")


def measure(world, app, seconds, label):
    proc_figures.mount_proc()
    pid = app.pid
    before = proc_figures.threads(pid)
    total0 = proc_figures.cpu_ticks(pid)
    wakes0 = proc_figures.thread_switches(pid, pid)
    started = time.monotonic()
    time.sleep(seconds)  # a measurement, not a wait for a state
    elapsed = time.monotonic() - started
    total1 = proc_figures.cpu_ticks(pid)
    wakes = (proc_figures.thread_switches(pid, pid) - wakes0) / elapsed
    after = proc_figures.threads(pid)
    share = 100.0 * (total1 - total0) / TICKS / elapsed
    per_name = {}
    for tid, (comm, ticks) in after.items():
        per_name[comm] = per_name.get(comm, 0) + ticks - before.get(tid, (comm, 0))[1]
    busiest = sorted(per_name.items(), key=lambda kv: -kv[1])[:6]
    threads = ", ".join(f"{name} {100.0 * t / TICKS / elapsed:.2f} %"
                        for name, t in busiest if t)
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

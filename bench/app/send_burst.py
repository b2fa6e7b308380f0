"""A burst of sends from a real kandro under Xvfb (the acceptance suite's
world: the local server, a virtual screen, a session bus), as a person's
automation types them.

    testing/acceptance/run.sh --extra bench/app send_burst

Alice types 1,000 messages into her chat with bob, each sent with
Ctrl+Return as soon as it is typed. The baseline of the same run types the
same 1,000 texts into the same composer and clears each (Ctrl+A, BackSpace)
instead of sending it. For each phase it prints alice's CPU (share of a core
and CPU milliseconds per message) and her main thread's longest stall two
ways: the app's own stall meter (its "[Stall] main thread busy N ms" lines in
the diagnostic log; it reports only stalls from 251 ms on) and the longest
answer, after each message, to an accessibility request, which the main
thread answers when it gets to it. Goal: no stall over 50 ms while sending;
the CPU per sent message is reported against the baseline's.
"""

import glob
import os
import re
import time

import proc_figures
from proc_figures import TICKS
from harness import person
from harness.scenario import scenario

MESSAGES = 1000
BATCH = 100
STALL = re.compile(r"\[Stall\] main thread busy (\d+) ms")


def _stall_lines(app):
    """The stall meter's reports so far, in ms, from the app's diagnostic log."""
    folder = os.path.join(app.data_dir, "data", "kandro", "diagnostic-log")
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "*"))):
        try:
            with open(path, errors="replace") as f:
                found += [int(m.group(1)) for m in STALL.finditer(f.read())]
        except OSError:
            continue
    return found


def _answer_ms(app):
    """How long the app takes to answer one accessibility request."""
    started = time.monotonic()
    _ = app.ui.name
    return 1000.0 * (time.monotonic() - started)


def phase(world, app, label, finish_keys):
    """Types the 1,000 texts into the open composer, each followed by
    `finish_keys`; returns its figures."""
    proc_figures.mount_proc()
    stalls_before = len(_stall_lines(app))
    ticks0 = proc_figures.cpu_ticks(app.pid)
    started = time.monotonic()
    answers = []
    person.composer(app).focus()
    for n in range(MESSAGES):
        world.display.type(f"{label} {n}", delay_ms=2)
        for key in finish_keys:
            world.display.key(key)
        answers.append(_answer_ms(app))
        if n % BATCH == BATCH - 1 and label == "message":
            # Keeps the typing from running far ahead of the app.
            person.message_row(app, f"{label} {n}", timeout=120)
    elapsed = time.monotonic() - started
    cpu_s = (proc_figures.cpu_ticks(app.pid) - ticks0) / TICKS
    stalls = _stall_lines(app)[stalls_before:]
    answers.sort()
    figures = {
        "elapsed": elapsed,
        "cpu_share": 100.0 * cpu_s / elapsed,
        "cpu_ms_per_message": 1000.0 * cpu_s / MESSAGES,
        "stall_meter_max": max(stalls) if stalls else 0,
        "stall_meter_count": len(stalls),
        "answer_max": answers[-1],
        "answer_p99": answers[int(0.99 * (len(answers) - 1))],
        "answer_median": answers[len(answers) // 2],
    }
    line = (f"{label}: {MESSAGES} in {elapsed:.0f} s, {figures['cpu_share']:.1f} % of a core, "
            f"{figures['cpu_ms_per_message']:.2f} CPU ms per message; stall meter: "
            f"{figures['stall_meter_count']} reports, longest {figures['stall_meter_max']} ms; "
            f"accessibility answers: longest {figures['answer_max']:.0f} ms, "
            f"99th percentile {figures['answer_p99']:.0f} ms, median {figures['answer_median']:.0f} ms")
    world.log(line)
    print(line, flush=True)
    return figures


@scenario(accounts=("alice", "bob"), timeout=1200)
def send_burst(world):
    """Alice sends bob 1,000 messages in a row, against typing as many
    without sending."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "first")
    baseline = phase(world, alice, "typed", ["ctrl+a", "BackSpace"])
    sent = phase(world, alice, "message", ["ctrl+Return"])
    person.message_row(alice, f"message {MESSAGES - 1}", timeout=120)
    # Bob has them all.
    bob.bring_to_front()
    person.open_chat(bob, "alice")
    person.message_row(bob, f"message {MESSAGES - 1}", timeout=300)
    longest = max(sent["stall_meter_max"], sent["answer_max"])
    extra = sent["cpu_ms_per_message"] - baseline["cpu_ms_per_message"]
    summary = (f"send burst: longest main-thread stall {longest:.0f} ms (goal <= 50 ms; stall meter "
               f"{sent['stall_meter_max']} ms, accessibility answer {sent['answer_max']:.0f} ms; "
               f"baseline {max(baseline['stall_meter_max'], baseline['answer_max']):.0f} ms); "
               f"{sent['cpu_ms_per_message']:.2f} CPU ms per sent message, "
               f"{extra:.2f} ms over typing the same text without sending")
    world.log(summary)
    print(summary, flush=True)

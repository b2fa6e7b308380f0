"""Memory of a real kandro under Xvfb (the acceptance suite's world: the
local server, a virtual screen, a session bus), as a person uses it.

    testing/acceptance/run.sh --extra bench/app memory

Bob sends alice 1,000 messages; alice, signed in, then opens ten chats once
(bob's first, with its 1,000 rows) and leaves the last one open. Prints
alice's resident memory (RSS) then, against her own RSS right after her start
with the chat list only (the baseline of the same run), with what the largest
mappings hold: Mesa's software GL (libLLVM, swrast) on a machine without a
GPU, the malloc arenas of the main and render threads. Goal: at most 180 MB
with ten chats open and 1,000 messages received.
"""

import time

import proc_figures
from harness import person
from harness.scenario import scenario

PEERS = ("bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan", "judy", "mallory")
MESSAGES = 1000
BATCH = 100


def measure(world, app, label):
    proc_figures.mount_proc()
    total, per_file = proc_figures.resident(app.pid)
    largest = sorted(per_file.items(), key=lambda kv: -kv[1])[:8]
    line = f"{label}: RSS {total:.1f} MB (" + ", ".join(f"{k} {v:.1f}" for k, v in largest) + ")"
    world.log(line)
    print(line, flush=True)
    return total


@scenario(accounts=("alice",) + PEERS, timeout=900)
def memory(world):
    """Alice's memory with ten chats open and 1,000 messages received."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.wait_connection_state(alice, "Connected")
    person.open_tab(alice, "Chats")
    # Let the start settle (caches filled, first frames drawn).
    time.sleep(5)  # a measurement, not a wait for a state
    baseline = measure(world, alice, "baseline, chat list only")

    bob.bring_to_front()
    person.new_chat(bob, "alice")
    person.send_text(bob, "message 0")
    person.composer(bob).focus()
    for first in range(1, MESSAGES, BATCH):
        last = min(first + BATCH, MESSAGES)
        for n in range(first, last):
            # Ctrl+Return sends (Return alone starts a new line).
            world.display.type(f"message {n}", delay_ms=2)
            world.display.key("ctrl+Return")
        person.message_row(bob, f"message {last - 1}", timeout=120)
    alice.bring_to_front()
    person.chat_row(alice, "bob")
    # The chat list shows bob's last message once all have arrived.
    alice.ui.wait(role="label", name=f"message {MESSAGES - 1}", timeout=300)

    person.open_chat(alice, "bob")
    person.message_row(alice, f"message {MESSAGES - 1}")
    for peer in PEERS[1:]:
        person.new_chat(alice, peer)
        person.send_text(alice, f"Hello {peer}")
    time.sleep(5)  # a measurement, not a wait for a state
    subject = measure(world, alice, f"{len(PEERS)} chats opened, bob's with {MESSAGES} messages")
    summary = (f"memory {subject:.1f} MB (goal <= 180 MB), {subject / baseline:.2f} x the baseline's "
               f"{baseline:.1f} MB with the chat list only")
    world.log(summary)
    print(summary, flush=True)

"""Heavy messages and long histories: a message of a megabyte of text opens,
scrolls and comes back as smoothly as a short one, in the sender's app and
the receiver's; a click on a quote brings back the message it quotes."""

import glob
import os
import re
import subprocess

from harness import person
from harness import steps_messages as msg
from harness import steps_share as share
from harness.scenario import scenario
from harness.wait import until

STALL = re.compile(r"\[Stall\] main thread busy (\d+) ms")
LONG_START = re.compile(r"^Line 1 of a long paste")


def stalls(app):
    """The stall meter's reports so far, in ms, from the app's diagnostic log."""
    found = []
    folder = os.path.join(app.data_dir, "data", "kandro", "diagnostic-log")
    for path in sorted(glob.glob(os.path.join(folder, "*.log"))):
        with open(path, errors="replace") as f:
            found += [int(m.group(1)) for m in STALL.finditer(f.read())]
    return found


def resident_mb(app):
    """The app's resident memory, read from a proc of the world's own PID
    namespace (the machine's /proc numbers its processes otherwise)."""
    proc = "/tmp/scenario-proc"
    if not os.path.isdir(os.path.join(proc, "self")):
        os.makedirs(proc, exist_ok=True)
        subprocess.run(["mount", "-t", "proc", "proc", proc], check=True)
    with open(f"{proc}/{app.pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise AssertionError(f"no resident size for {app.name}")


def megabyte_of_text(path):
    """Numbered lines of words, 1 MB in all."""
    lines = []
    size = 0
    n = 0
    while size < (1 << 20):
        n += 1
        line = f"Line {n} of a long paste, with a few words to wrap in the bubble."
        lines.append(line)
        size += len(line) + 1
    text = "\n".join(lines)[:1 << 20]
    with open(path, "w") as f:
        f.write(text)
    return text


def look_through(app, peer, other):
    """Opens the chat with `peer`, scrolls it up and down with the mouse
    wheel and leaves it for the chat with `other`, three times."""
    for _ in range(3):
        person.open_chat(app, peer)
        # The wheel over the list, a little above the composer.
        x, y, width, _ = person.composer(app).extents
        for button in [4] * 12 + [5] * 12:
            app.world.display.click(x + width // 2, y - 120, button=button)
        person.open_chat(app, other)


@scenario(accounts=("alice", "bob", "carol"), timeout=600, slow=True)
def megabyte_message_scrolls_smoothly(world):
    """Bob has chats with alice and carol. He shares a text of 1 MB with
    alice from his desktop. Each of them opens the chat holding it, scrolls
    it up and down and switches to the other chat and back, three times,
    as they did before it came: neither app reports its main thread busy,
    and each takes at most 50 MB more memory than with the chat as it was."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    bob.bring_to_front()
    person.new_chat(bob, "carol")
    person.send_text(bob, "Hello carol")
    person.new_chat(bob, "alice")
    person.send_text(bob, "A long paste is coming")
    person.open_chat(alice, "bob")
    person.message_row(alice, "A long paste is coming")
    person.new_chat(alice, "carol")
    person.send_text(alice, "Hello carol")

    look_through(alice, "bob", "carol")
    look_through(bob, "alice", "carol")
    before = {app.name: resident_mb(app) for app in (alice, bob)}

    text = megabyte_of_text(os.path.join(bob.home, "long.txt"))
    sheet = share.open_sheet(bob, ["-"], stdin_path=os.path.join(bob.home, "long.txt"))
    sheet.pick("alice")
    assert sheet.wait_exit() == 0, f"the share tool failed: {sheet.proc.log_text()}"

    for app, peer in ((alice, "bob"), (bob, "alice")):
        person.open_chat(app, peer)
        row = person.message_row(app, LONG_START, timeout=60)
        shown = row.find(role="label", description=person.MESSAGE_TEXT)
        assert shown.name == text, f"{app.name}'s row does not hold the whole text"
        look_through(app, peer, "carol")

    for app in (alice, bob):
        after = resident_mb(app)
        world.log(f"{app.name}: {before[app.name]:.1f} MB before the long message, "
                  f"{after:.1f} MB after")
        assert after - before[app.name] <= 50, (
            f"{app.name} grew by {after - before[app.name]:.1f} MB with the long message")
        assert stalls(app) == [], f"{app.name}'s main thread was busy: {stalls(app)} ms"


def on_screen(app, row):
    """True when the middle of `row` lies in the open chat's list: below the
    chat's header and above the composer."""
    _, top, _, header = app.ui.wait(role="label", description="chatDetail.titleText").extents
    _, bottom, _, _ = person.composer(app).extents
    _, y, _, height = row.extents
    return top + header < y + height / 2 < bottom


@scenario(accounts=("alice", "bob"))
def quote_click_shows_the_quoted_message(world):
    """Bob asks alice where to meet. She picks Quote on his question, and
    before she answers he writes twenty more lines, which push the question
    out of her sight. She sends her answer with the quote and clicks the
    quote in it: the list brings bob's question back into her sight."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    bob.bring_to_front()
    person.new_chat(bob, "alice")
    person.send_text(bob, "Where shall we meet?")
    person.open_chat(alice, "bob")
    person.message_row(alice, "Where shall we meet?")
    msg.choose(alice, "Where shall we meet?", "Quote")

    bob.bring_to_front()
    for n in range(1, 21):
        person.send_text(bob, f"Another thought, number {n}")
    alice.bring_to_front()
    person.message_row(alice, "Another thought, number 20")
    person.send_text(alice, "At the station")
    msg.wait_quote(alice, "At the station", "bob", "Where shall we meet?")
    question = alice.ui.find(role="list item", description=person.MESSAGE_ROW,
                             where=lambda n: n.find(role="label", name="Where shall we meet?",
                                                    description=person.MESSAGE_TEXT) is not None)
    assert question is None or not on_screen(alice, question), \
        "the question is still in sight: the click would prove nothing"

    reply = person.message_row(alice, "At the station")
    reply.find(role="label", description="quote.text").click()
    until(lambda: on_screen(alice, person.message_row(alice, "Where shall we meet?", timeout=5)),
          "bob's question to come into alice's sight")

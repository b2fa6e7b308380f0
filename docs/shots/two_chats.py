"""The README's picture: alice and bob chatting, each in their own app,
side by side on the acceptance world's screen.

    testing/acceptance/run.sh --extra docs/shots two_chats

Writes docs/two-chats.png (both windows, scaled to 70 %); look at it before
committing a new one.
"""

import os
import subprocess

from harness import person
from harness.scenario import scenario
from harness.wait import until
from harness.world import APP_HEIGHT, APP_WIDTH, GAP

PICTURE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "two-chats.png")


@scenario(accounts=("alice", "bob"))
def two_chats(world):
    """Alice and bob exchange a few messages; the screen with both windows
    goes to docs/two-chats.png."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Hi Bob! Are we still on for lunch tomorrow?")
    person.open_chat(bob, "alice")
    person.send_text(bob, "Yes, 12:30 at the usual place.")
    alice.bring_to_front()
    person.send_text(alice, "Great, see you there")
    # Bob looks at his window: he has read it all.
    bob.bring_to_front()
    person.wait_mark(alice, "Great, see you there", "read")
    person.wait_peer_status(alice, "online")
    for app in (alice, bob):
        for text in ("Hi Bob! Are we still on for lunch tomorrow?",
                     "Yes, 12:30 at the usual place.", "Great, see you there"):
            until(lambda a=app, t=text: person.messages_with_text(a, t) == 1,
                  f"{text!r} once at {app.name}")

    screen = os.path.join(world.artifacts, "screen.png")
    world.display.screenshot(screen)
    subprocess.run(["convert", screen, "-crop", f"{2 * APP_WIDTH + GAP}x{APP_HEIGHT}+0+0",
                    "+repage", "-resize", "70%", "-strip", PICTURE], check=True)
    world.log(f"wrote {PICTURE}")

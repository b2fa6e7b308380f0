"""What a peer sees when an app is quit."""

import re
import time

from harness import person
from harness.scenario import scenario


@scenario(accounts=("alice", "bob"))
def a_quit_app_is_no_longer_online(world):
    """alice quits her app from its menu: when bob opens his chat with her a
    moment later, it says when she was last seen, no longer "online" (her app
    closed its connection on the way out, so the service knew at once)."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    bob.bring_to_front()
    person.new_chat(bob, "alice")
    person.wait_peer_status(bob, "online")

    alice.quit()
    quit_at = time.monotonic()
    # Away from the chat and back: opening it asks for her presence anew.
    person.open_tab(bob, "Settings")
    person.open_chat(bob, "alice")
    person.wait_peer_status(bob, re.compile(r"^last seen "), timeout=5)
    world.log(f"alice last seen {time.monotonic() - quit_at:.1f} s after her app ended")

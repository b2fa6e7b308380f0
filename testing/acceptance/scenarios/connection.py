"""What the window says about the connection when the server goes away and
comes back."""

import time

from harness import person
from harness.scenario import scenario
from harness.wait import until


@scenario(accounts=("alice", "bob"))
def offline_while_the_server_is_away(world):
    """The server is killed: alice's settings say "Not connected" and bob no
    longer shows "online" in her chat; the server comes back and her app is
    connected again."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")
    person.wait_connection_state(alice, "Connected")

    world.server.kill()
    killed = time.monotonic()
    # This app cannot know any more whether bob is there.
    person.wait_peer_status(alice, lambda s: s is not None and s != "online", timeout=30,
                            what="anything but online")
    world.log(f"bob not online {time.monotonic() - killed:.1f} s after the kill")
    person.wait_connection_state(alice, "Not connected", timeout=30)
    world.log(f"not connected {time.monotonic() - killed:.1f} s after the kill")

    world.server.start()
    started = time.monotonic()
    person.wait_connection_state(alice, "Connected", timeout=90)
    world.log(f"connected {time.monotonic() - started:.1f} s after the start")

"""What a peer sees when an app is quit."""

import re
import time

from harness import person
from harness.scenario import scenario
from harness.wait import until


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


# The transports an app may be set to, each in a world of its own: the
# server gives 443/udp to raw QUIC, or to HTTP/3 for an app set to it.
TRANSPORTS = ("ws", "quic", "grpc", "h2", "h3")
# How soon bob's chat header follows alice's app: her client closes its
# connection as the app quits, the service knows at once and tells bob.
GONE_WITHIN = 10
BACK_WITHIN = 5


def _quit_and_return_over(transport):
    def run(world):
        # Bob's app chooses its transport by itself, but where 443/udp serves
        # HTTP/3, whose port the automatic choice would take for raw QUIC.
        watcher = None
        if transport == "h3":
            world.server.serve_http3_on_443()
            watcher = "ws"
        bob = world.app("bob").start(signed_in=True, transport=watcher)
        alice = world.app("alice").start(signed_in=True, transport=transport)
        until(lambda: f"connected via {transport}" in alice.diagnostic_log(),
              f"alice's app to connect over {transport}")
        bob.bring_to_front()
        person.new_chat(bob, "alice")
        person.wait_peer_status(bob, "online")

        # Bob keeps the chat open; nothing asks the service anew.
        alice.quit()
        quit_at = time.monotonic()
        person.wait_peer_status(bob, re.compile(r"^last seen "), timeout=GONE_WITHIN)
        world.log(f"alice last seen {time.monotonic() - quit_at:.1f} s after her app ended")

        # She starts it again: online for bob as soon as she is connected.
        alice.start(transport=transport)
        person.wait_connection_state(alice, "Connected")
        connected_at = time.monotonic()
        person.wait_peer_status(bob, "online", timeout=BACK_WITHIN)
        world.log(f"alice online {time.monotonic() - connected_at:.1f} s after she connected")
    run.__name__ = f"a_quit_app_is_gone_and_back_over_{transport}"
    run.__doc__ = (f"alice's app, set to {transport}, quits from its menu while bob has their "
                   "chat open: his header says when she was last seen within seconds, without "
                   "him asking again, and online again as soon as her restarted app is "
                   "connected.")
    return run


for _transport in TRANSPORTS:
    scenario(accounts=("alice", "bob"))(_quit_and_return_over(_transport))

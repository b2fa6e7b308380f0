"""What the window says about the connection: when the server goes away and
comes back, and when the address typed leads nowhere."""

import re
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


# The dial's own words, which belong behind "Details" and never in the
# sentence on the screen.
_DIAL_WORDS = re.compile(r"ARES|is_balancer|grpc|transport|bootstrap|dial|\n")


def _plain_error(app, shown):
    """Waits for the connect panel's error to read `shown`, in one line,
    with the dial's own account behind "Details"; returns that account."""
    label = app.ui.wait(role="label", name=shown, timeout=60)
    assert not _DIAL_WORDS.search(label.name), label.name
    app.ui.wait(role="push button", name="Details").click()
    details = app.ui.wait(role="text", name="Details")
    until(lambda: details.text.strip() != "", "the dial's own account behind Details")
    account = details.text
    assert _DIAL_WORDS.search(account), account
    return account


@scenario(accounts=("alice",))
def wrong_server_address_said_plainly(world):
    """Alice signs in to a host that does not exist, then to a port where
    nothing listens: each time the connect panel says what is wrong in one
    plain sentence, and the dial's own account waits behind "Details". (The
    sign-in itself reaches the identity service on its own port, so the
    wrong port shows when the chat connection is made.)"""
    alice = world.app("alice")
    alice.use_local_server()
    alice.set_setting("kandro_saved_addr", "no-such-host.invalid")
    alice.start()
    person.sign_in(alice, "alice", world.password("alice"))
    world.log("host: " + _plain_error(
        alice, "Sign-in failed: Could not reach the server: "
        "No server has that name \u2014 check the server address"))

    # The WebSocket transport keeps the port typed; nothing listens on 1.
    ui = alice.ui
    ui.wait(role="push button", name=re.compile(r"Advanced$")).click()
    ui.wait(role="check box", name="ws").click()
    ui.wait(role="text", name="Server (host:port)").type("127.0.0.1:1", clear=True)
    person.sign_in(alice, "alice", world.password("alice"))
    world.log("port: " + _plain_error(
        alice, "Could not reach the server: "
        "Nothing answers at that address \u2014 check the server address and port"))

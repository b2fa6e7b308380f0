"""What the window says about the connection: when the server goes away and
comes back, and when the address typed leads nowhere."""

import re
import time

from harness import person
from harness import steps_delivery as delivery
from harness.scenario import scenario
from harness.wait import holds, until


def _offline_and_back(world, transport):
    alice = world.app("alice")
    alice.transport = transport
    alice.start(signed_in=True)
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
    # Connected for real, as herself: what she sends reaches bob's app.
    person.open_tab(alice, "Chats")
    person.open_chat(alice, "bob")
    person.send_text(alice, "Back again")
    person.wait_mark(alice, "Back again", "delivered", timeout=60)


@scenario(accounts=("alice", "bob"))
def offline_while_the_server_is_away(world):
    """The server is killed: alice's settings say "Not connected" and bob no
    longer shows "online" in her chat; the server comes back and her app is
    connected again."""
    _offline_and_back(world, "auto")


@scenario(accounts=("alice", "bob"))
def offline_while_the_server_is_away_over_http2(world):
    """The same over HTTP/2, whose event stream comes back on its own: once
    the server is back, alice's app says "Connected" again and her messages
    reach bob."""
    _offline_and_back(world, "h2")

NOT_CONNECTED = "Not connected. Messages you send wait and go out when the connection is back."


@scenario(accounts=("alice", "bob"))
def composer_stays_while_the_server_is_away(world):
    """The server is killed while alice's chat with bob is open: within a
    few seconds the chat and her chat list say she is not connected, the
    composer stays, and what she writes meanwhile waits and reaches bob once
    the server is back."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Before the outage")
    person.wait_mark(alice, "Before the outage", "delivered")

    world.server.kill()
    killed = time.monotonic()
    # A person looking at the chat learns it within seconds.
    alice.ui.wait(role="label", description="chatDetail.notConnected", name=NOT_CONNECTED,
                  timeout=5)
    world.log(f"the chat says not connected {time.monotonic() - killed:.1f} s after the kill")
    alice.ui.wait(role="label", description="column.subtitle", name="Not connected", timeout=5)
    holds(lambda: alice.ui.find(role="text", description="chatDetail.messageField") is not None,
          "the composer while the server is away", duration=3)
    text = "Written while the server was away"
    person.send_text(alice, text)
    person.wait_mark(alice, text, "pending")

    world.server.start()
    alice.ui.wait_gone(role="label", description="chatDetail.notConnected", timeout=90)
    alice.ui.wait_gone(role="label", description="column.subtitle", timeout=30)
    person.wait_mark(alice, text, "delivered", timeout=60)
    person.open_chat(bob, "alice")
    delivery.wait_message_texts(bob, ["Before the outage", text])
    holds(lambda: delivery.message_texts(bob) == ["Before the outage", text],
          "each message once at bob after the server came back", duration=3)
    assert delivery.message_texts(alice) == ["Before the outage", text], \
        f"alice's chat shows {delivery.message_texts(alice)}"


def _connected_via(app):
    """The transports the app's activity log says it connected over, in
    order ("✓ connected via quic" gives "quic")."""
    mark = "✓ connected via "
    return [line.split(mark, 1)[1].strip() for line in app.activity_lines() if mark in line]


@scenario(accounts=("alice", "bob"), timeout=400, slow=True)
def back_on_quic_after_the_server_restarts(world):
    """Set to choose the transport on her own, alice's app connects over
    QUIC; the server is away for over a minute (long enough for the app's
    redials to back off) and comes back: her app connects over QUIC again
    and stays on it, not on a transport it tried meanwhile."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_connection_state(alice, "Connected")
    until(lambda: _connected_via(alice)[-1:] == ["quic"], "alice's app to connect over QUIC")

    world.server.kill()
    person.wait_connection_state(alice, "Not connected", timeout=30)
    holds(lambda: person.connection_state(alice) == "Not connected",
          "not connected while the server is away", duration=75)

    world.server.start()
    started = time.monotonic()
    person.wait_connection_state(alice, "Connected", timeout=90)
    world.log(f"connected {time.monotonic() - started:.1f} s after the start, "
              f"via {_connected_via(alice)}")
    holds(lambda: _connected_via(alice)[-1] == "quic" and
          person.connection_state(alice) == "Connected",
          "connected over QUIC after the server came back", duration=20)
    person.open_tab(alice, "Chats")
    person.open_chat(alice, "bob")
    person.send_text(alice, "Back on the best transport")
    person.wait_mark(alice, "Back on the best transport", "delivered", timeout=60)


@scenario(accounts=("alice", "bob"), timeout=400, slow=True)
def reconnects_at_once_when_the_window_is_opened(world):
    """The server is away for a minute while alice's app is in the
    background, so its redials have backed off; the server comes back and
    she opens her window: her app tries again at once and is connected
    within seconds, without waiting out its backoff."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_connection_state(alice, "Connected")

    world.server.kill()
    person.wait_connection_state(alice, "Not connected", timeout=30)
    alice.send_to_back(bob)
    holds(lambda: person.connection_state(alice) == "Not connected",
          "not connected while the server is away", duration=60)

    world.server.start()
    alice.bring_to_front()
    opened = time.monotonic()
    person.wait_connection_state(alice, "Connected", timeout=8)
    world.log(f"connected {time.monotonic() - opened:.1f} s after the window was opened")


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

"""Messages that wait for a peer or for the server, and the key checks of a
one-to-one chat."""

from harness import person
from harness import steps_delivery as delivery
from harness.scenario import scenario
from harness.wait import holds, until


@scenario(accounts=("alice", "bob"))
def offline_peer_gets_it_once(world):
    """Bob's app is closed while alice sends him three messages; when he
    starts it they arrive once each, in order, and alice's marks go
    delivered, then read when he opens the chat."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    # They have talked before: bob's app knows the chat (a first start with
    # an empty store counts nothing as unread).
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Are you there?")
    person.open_chat(bob, "alice")
    person.wait_mark(alice, "Are you there?", "read")

    bob.quit()
    texts = ["First of three", "Second of three", "Third of three"]
    for text in texts:
        person.send_text(alice, text)
    # The server has them; bob's app is closed, so none is delivered.
    delivery.wait_marks(alice, texts, "sent")
    holds(lambda: delivery.marks(alice, texts) == ["sent"] * 3,
          "one grey tick on each message while bob's app is closed", duration=3)
    delivery.wait_message_texts(alice, ["Are you there?"] + texts)

    # Bob starts his app: the three reach it, one unread each, and alice
    # sees them delivered; his chat list is in front, so none is read yet.
    bob.start()
    until(lambda: person.unread_count(person.chat_row(bob, "alice", timeout=60)) == 3,
          "three unread messages in bob's chat list", timeout=60,
          describe=lambda _: repr(person.unread_count(person.chat_row(bob, "alice"))))
    delivery.wait_marks(alice, texts, "delivered", timeout=60)
    assert person.chat_row(bob, "alice").find(role="label", name=texts[-1]) is not None, \
        "bob's chat list does not preview the last message"

    # He opens the chat: each message once, in the order alice sent them,
    # and alice sees them read.
    person.open_chat(bob, "alice")
    delivery.wait_message_texts(bob, ["Are you there?"] + texts)
    delivery.wait_marks(alice, texts, "read")
    holds(lambda: delivery.message_texts(bob) == ["Are you there?"] + texts,
          "the messages once each at bob", duration=3)
    until(lambda: person.unread_count(person.chat_row(bob, "alice")) == 0,
          "bob's unread count to clear")
    assert delivery.message_texts(alice) == ["Are you there?"] + texts, \
        f"alice's chat shows {delivery.message_texts(alice)}"


@scenario(accounts=("alice", "bob"))
def pending_until_the_server_is_back(world):
    """The server goes away; alice's message waits with its clock mark; the
    server comes back on the same data and the message goes out once and
    reaches bob once."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Before the outage")
    person.wait_mark(alice, "Before the outage", "delivered")

    world.server.kill()
    text = "Written while the server was away"
    person.send_text(alice, text)
    # Nothing took it: it waits, and says so.
    person.wait_mark(alice, text, "pending")
    holds(lambda: person.mark_of(person.message_row(alice, text, timeout=5)) == "pending",
          "the clock mark while the server is away", duration=3)

    # The server comes back with its data; the apps find it again (how soon
    # they notice that it was gone is not what this checks).
    world.server.start()
    person.wait_mark(alice, text, "delivered", timeout=60)
    person.open_chat(bob, "alice")
    delivery.wait_message_texts(bob, ["Before the outage", text])
    person.wait_mark(alice, text, "read")
    holds(lambda: delivery.message_texts(bob) == ["Before the outage", text],
          "each message once at bob after the server came back", duration=3)
    assert delivery.message_texts(alice) == ["Before the outage", text], \
        f"alice's chat shows {delivery.message_texts(alice)}"


@scenario(accounts=("alice", "bob"))
def verification_by_pieces(world):
    """Alice and bob compare the safety code of their chat, then verify each
    other from the chat menu by comparing six pieces; both chats then show
    the verified seal."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Shall we check our keys?")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Shall we check our keys?")
    person.wait_mark(alice, "Shall we check our keys?", "read")
    for app in (alice, bob):
        assert delivery.verified_seal(app) is None, f"{app.name}'s chat shows verified already"

    # The safety code: both see the same sixty digits under the board.
    codes = {}
    for app, peer in ((alice, "bob"), (bob, "alice")):
        delivery.open_chat_menu_item(app, "Safety Code")
        sheet = delivery.safety_sheet(app)
        sheet.wait(role="label", name=f"Compare this picture with the one {peer} sees: if they "
                   "are the same, nobody stands between you.")
        codes[app.name] = delivery.safety_digits(app)
        sheet.wait(role="image", name="The safety code as a chess position")
        sheet.wait(role="label", name="Or read the digits aloud to each other.")
        sheet.wait(role="push button", name="Done").click()
        app.ui.wait_gone(role="label", name="Or read the digits aloud to each other.")
    assert len(codes["alice"]) == 60, f"alice's safety code is {codes['alice']!r}"
    assert codes["alice"] == codes["bob"], f"the safety codes differ: {codes}"

    # Alice asks from her chat menu; her sheet waits for bob.
    delivery.open_chat_menu_item(alice, "Verify")
    waiting = delivery.verify_sheet(alice, "Verifying Encryption")
    waiting.wait(role="label", name="Waiting for bob to open this chat and answer. "
                 "The request lasts two minutes.")

    # Bob's open chat asks him; he agrees.
    request = bob.ui.wait(role="dialog", name="Verify Encryption?")
    request.wait(role="label", name="alice wants to make sure nobody stands between you. "
                 "You will both see six pieces and compare them.")
    request.wait(role="push button", name="Verify").click()

    # Both see the same six pieces in the same order.
    shown = {app.name: delivery.wait_pieces(app) for app in (alice, bob)}
    assert shown["alice"] == shown["bob"], f"the pieces differ: {shown}"
    for app, peer in ((alice, "bob"), (bob, "alice")):
        delivery.verify_sheet(app, "Compare the Pieces").wait(
            role="label", name=f"Ask {peer} by voice or in person: they must see the same "
            "pieces of the same colours, in the same order.")

    # Alice says they match: her pieces stay while she waits for bob.
    delivery.verify_sheet(alice, "Compare the Pieces").wait(
        role="push button", name="They Match").click()
    confirmed = delivery.verify_sheet(alice, "Verifying Encryption")
    confirmed.wait(role="label", name="Waiting for bob to open this chat and answer. "
                   "The request lasts two minutes.")
    until(lambda: delivery.pieces(confirmed) == shown["alice"],
          "alice's pieces to stay while she waits", describe=lambda _: repr(
              delivery.pieces(confirmed)))
    assert confirmed.find(role="push button", name="Cancel") is None, \
        "the sheet offers Cancel after alice confirmed"

    # Bob says so too: both are told, and both chats carry the seal.
    delivery.verify_sheet(bob, "Compare the Pieces").wait(
        role="push button", name="They Match").click()
    for app, peer in ((alice, "bob"), (bob, "alice")):
        done = app.ui.wait(role="dialog", name="Encryption Verified")
        done.wait(role="label", name=f"You and {peer} saw the same pieces: nobody stands "
                  "between you. The mark goes away if their keys are replaced.")
        done.wait(role="push button", name="Done").click()
        app.ui.wait_gone(role="dialog", name="Encryption Verified")
        until(lambda a=app: delivery.verified_seal(a) is not None,
              f"the verified seal in {app.name}'s chat header")

    # The seal is kept: alice's app, started again, still shows it.
    alice.quit()
    alice.start()
    person.open_chat(alice, "bob")
    until(lambda: delivery.verified_seal(alice) is not None,
          "the verified seal in alice's chat header after her app started again")

"""One-to-one chats as two people use them, each in their own app."""

from harness import person
from harness.scenario import scenario
from harness.wait import holds, until


@scenario(accounts=("alice", "bob"))
def text_both_ways(world):
    """New Chat by Kandro ID, texts both ways with delivered and read marks,
    typing and presence in the chat header."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    # Alice starts the chat by bob's ID; his app runs, so he shows online.
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")

    # Her message reaches bob's app, which is behind hers: delivered, not read.
    person.send_text(alice, "Hello bob")
    person.wait_mark(alice, "Hello bob", "delivered")
    row = person.chat_row(bob, "alice")
    until(lambda: person.unread_count(person.chat_row(bob, "alice")) == 1,
          "one unread message in bob's chat list")
    assert row.find(role="label", name="Hello bob") is not None, "no preview in bob's chat list"
    assert person.mark_of(person.message_row(alice, "Hello bob")) == "delivered"

    # Bob opens the chat: he reads it, and alice sees it read.
    person.open_chat(bob, "alice")
    incoming = person.message_row(bob, "Hello bob")
    assert person.mark_of(incoming) is None, "an incoming message carries a delivery mark"
    person.wait_mark(alice, "Hello bob", "read")
    person.wait_peer_status(bob, "online")
    until(lambda: person.unread_count(person.chat_row(bob, "alice")) == 0,
          "bob's unread count to clear")

    # Bob types: alice's header says so while he types, and again "online"
    # once his message is there.
    person.type_in_composer(bob, "Hi al")
    person.wait_peer_status(alice, "typing…")
    person.type_in_composer(bob, "ice")
    person.press_send(bob, "Hi alice")
    person.message_row(alice, "Hi alice")
    person.wait_peer_status(alice, "online")
    # Alice's app was behind bob's, her chat with him open: she has not
    # read it, and it stays so (receipts go out two seconds after a message)
    # until she looks at her window.
    person.wait_mark(bob, "Hi alice", "delivered")
    holds(lambda: person.mark_of(person.message_row(bob, "Hi alice", timeout=5)) == "delivered",
          "'Hi alice' unread while alice's app is behind", duration=4)
    alice.bring_to_front()
    person.wait_mark(bob, "Hi alice", "read")

    # Each message shows once on each side.
    for app in (alice, bob):
        for text in ("Hello bob", "Hi alice"):
            assert person.messages_with_text(app, text) == 1, \
                f"{text!r} shows {person.messages_with_text(app, text)} times at {app.name}"

    # Bob quits: alice's header stops saying online. It asks for his presence
    # when the chat opens and every minute while her app is in front.
    bob.quit()
    alice.bring_to_front()
    person.wait_peer_status(alice, lambda s: s is not None and s.startswith("last seen"),
                            timeout=90, what="last seen …")
    # He comes back: online again, and the conversation is still there.
    bob.start()
    person.open_chat(bob, "alice")
    person.message_row(bob, "Hi alice")
    alice.bring_to_front()
    person.wait_peer_status(alice, "online", timeout=90)
    holds(lambda: person.messages_with_text(bob, "Hello bob") == 1,
          "one copy of alice's message at bob after his restart", duration=2)

"""The chat list as a person reads it: the unread badges, and the peek into a
chat that does not open it."""

from harness import person
from harness import steps_chat_list as chats
from harness import steps_messages as msg
from harness.scenario import scenario
from harness.wait import holds, until


def unread(app, title):
    return person.unread_count(person.chat_row(app, title, timeout=5))


@scenario(accounts=("alice", "bob"))
def peek_and_unread_badges(world):
    """Bob peeks at alice's message from the chat list: it stays unread for
    both; the badge then follows what he has not seen, and a chat open in
    front counts nothing."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Are you there?")
    person.wait_mark(alice, "Are you there?", "delivered")
    until(lambda: unread(bob, "alice") == 1, "one unread message in bob's chat list")

    # Bob peeks: he reads her words in the peek, the chat does not open and
    # alice's message stays delivered, not read (receipts go two seconds
    # after a chat is shown).
    peek = chats.open_peek(bob, "alice")
    peek.wait(role="label", name="Are you there?")
    holds(lambda: person.mark_of(person.message_row(alice, "Are you there?", timeout=5))
          == "delivered", "'Are you there?' not read while bob only peeks", duration=4)
    assert bob.ui.find(role="text", description="chatDetail.messageField") is None, \
        "the peek opened bob's chat"
    chats.close_peek(bob)
    assert unread(bob, "alice") == 1, "the peek cleared bob's unread badge"
    holds(lambda: person.mark_of(person.message_row(alice, "Are you there?", timeout=5))
          == "delivered", "'Are you there?' not read after the peek closed", duration=3)

    # He opens the chat: read at both, no badge.
    person.open_chat(bob, "alice")
    person.wait_mark(alice, "Are you there?", "read")
    until(lambda: unread(bob, "alice") == 0, "bob's badge to clear when he opens the chat")

    # Alice writes while bob's window is behind hers: it counts, and goes
    # when he looks at his window, the chat still open.
    alice.bring_to_front()
    person.send_text(alice, "Lunch?")
    person.wait_mark(alice, "Lunch?", "delivered")
    until(lambda: unread(bob, "alice") == 1, "one unread message while bob's window is behind")
    bob.bring_to_front()
    person.wait_mark(alice, "Lunch?", "read")
    until(lambda: unread(bob, "alice") == 0, "bob's badge to clear when his window comes to the front")

    # Alice's reaction to his answer counts while his window is behind, and
    # goes as well when he looks at it.
    person.send_text(bob, "Sure")
    msg.react(alice, "Sure", "\U0001F44D")
    msg.wait_reactions(bob, "Sure", {"\U0001F44D": 1})
    until(lambda: unread(bob, "alice") == 1, "alice's reaction to count while bob's window is behind")
    bob.bring_to_front()
    until(lambda: unread(bob, "alice") == 0, "no badge once bob's window is in front again")
    holds(lambda: unread(bob, "alice") == 0, "no badge on the chat bob has open in front",
          duration=3)

"""What people see of the service's own decisions: a message deleted for
one side or for both, a message to nobody refused, a device signed out from
another, a deleted account, a changed profile, a file kept across a restart
of the server, a report, a peer that went away."""

from harness import person
from harness import steps_messages as msg
from harness import steps_service_truth as truth
from harness.scenario import scenario
from harness.wait import holds


@scenario(accounts=("alice", "bob"))
def delete_for_me_or_everyone(world):
    """Alice deletes one message for herself and another for everyone, each
    from its menu: the first leaves only her chat, bob still reads it; the
    second leaves both."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    for text in ("Only mine to forget", "Nobody keeps this"):
        person.send_text(alice, text)
        person.wait_mark(alice, text, "delivered")
    person.open_chat(bob, "alice")
    for text in ("Only mine to forget", "Nobody keeps this"):
        person.message_row(bob, text)

    truth.delete_for_me(alice, "Only mine to forget")
    msg.wait_message_gone(alice, "Only mine to forget")
    # The delete for everyone goes after it, the same way: once it has
    # reached bob, so would have the first.
    msg.delete_for_everyone(alice, "Nobody keeps this")
    msg.wait_message_gone(alice, "Nobody keeps this")
    msg.wait_message_gone(bob, "Nobody keeps this")
    holds(lambda: person.messages_with_text(bob, "Only mine to forget") == 1
          and person.messages_with_text(alice, "Only mine to forget") == 0,
          "'Only mine to forget' at bob only", duration=2)


@scenario(accounts=("alice",))
def message_to_nobody_is_refused(world):
    """Alice writes to a Kandro ID that belongs to nobody: the message is
    marked not sent, and its mark opens the reason."""
    alice = world.app("alice").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "nobody_here")
    person.send_text(alice, "Is anyone there?")
    person.wait_mark(alice, "Is anyone there?", "notSent")
    dialog = truth.open_not_sent(alice, "Is anyone there?")
    dialog.wait(role="label", name="The message could not be sent. Try again.")
    dialog.wait(role="push button", name="Cancel").click()
    alice.ui.wait_gone(role="dialog", name="Not Sent")
    assert person.mark_of(person.message_row(alice, "Is anyone there?")) == "notSent"

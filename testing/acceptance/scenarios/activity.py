"""What a peer sees of someone's activity: online, last seen and typing,
with "Show My Activity" off and on, and for a peer someone blocked."""

from harness import person
from harness import steps_activity as activity
from harness.scenario import scenario
from harness.wait import holds

# How soon the peer's chat header follows a change of the setting or of the
# block list: at once, as the service tells it.
AT_ONCE = 5


def _alice_and_bob_in_their_chat(world):
    """Both apps started, each with the chat with the other open, and bob
    seeing alice online."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    bob.bring_to_front()
    person.new_chat(bob, "alice")
    person.wait_peer_status(bob, "online")
    return alice, bob


@scenario(accounts=("alice", "bob"))
def show_my_activity_off_hides_it_from_the_peer(world):
    """Alice turns "Show My Activity" off: bob's chat header no longer says
    she is online, gives no time she was last here and never shows her
    typing; turned on again, bob sees her online and typing at once."""
    alice, bob = _alice_and_bob_in_their_chat(world)

    activity.set_show_my_activity(alice, False)
    person.wait_peer_status(bob, activity.NOTHING_SEEN, timeout=AT_ONCE)
    # Back in her chat with bob, she types: nothing of it reaches him.
    person.open_chat(alice, "bob")
    person.type_in_composer(alice, "Nobody sees me typ")
    holds(lambda: person.peer_status(bob) == activity.NOTHING_SEEN,
          "bob's header to show nothing of alice while she types", duration=4)

    activity.set_show_my_activity(alice, True)
    person.wait_peer_status(bob, "online", timeout=AT_ONCE)
    person.open_chat(alice, "bob")
    person.type_in_composer(alice, "ing")
    person.wait_peer_status(bob, "typing…", timeout=AT_ONCE)


@scenario(accounts=("alice", "bob"))
def a_blocked_peer_sees_nothing_of_the_blocker(world):
    """Alice blocks bob from their chat's info: his chat header no longer
    says she is online nor when she was last here, also when he opens the
    chat anew, his typing no longer reaches her and his message looks sent to
    him but never reaches her; unblocked, he sees her online again at once."""
    alice, bob = _alice_and_bob_in_their_chat(world)
    person.wait_peer_status(alice, "online")

    activity.block_open_chats_peer(alice, "bob")
    person.wait_peer_status(bob, activity.NOTHING_SEEN, timeout=AT_ONCE)
    # Away from the chat and back: asked anew, the service still tells
    # him nothing.
    person.open_tab(bob, "Settings")
    person.open_chat(bob, "alice")
    holds(lambda: person.peer_status(bob) == activity.NOTHING_SEEN,
          "bob's header to show nothing of alice", duration=3)
    # He types to her: she sees none of it.
    person.type_in_composer(bob, "Let me expl")
    holds(lambda: person.peer_status(alice) != "typing…",
          "alice's header not to show bob typing", duration=4)
    # What he sends looks sent to him, as any message, and never reaches her.
    person.type_in_composer(bob, "ain")
    person.press_send(bob, "Let me explain")
    person.wait_mark(bob, "Let me explain", "sent")
    holds(lambda: person.mark_of(person.message_row(bob, "Let me explain")) == "sent"
          and person.messages_with_text(alice, "Let me explain") == 0,
          "bob's message to look sent and not reach alice", duration=3)

    activity.unblock_open_chats_peer(alice)
    person.wait_peer_status(bob, "online", timeout=AT_ONCE)

"""Sound between two people, each in their own app with a speaker and a
microphone of its own: a voice note recorded from what is said into the
microphone, sent, and heard whole at the peer; and a call to a person whose
app is gone."""

import os
import signal

from harness import heard, person
from harness import steps_calls as calls
from harness import steps_voice as voice
from harness.scenario import scenario
from harness.wait import holds, until

SAID = ("Hello bob, this is a voice message from alice. The quick brown fox jumps over the "
        "lazy dog, and one, two, three, four, five, six.")
OTHER = "Pack my box with five dozen liquor jugs, seven, eight, nine, ten."


@scenario(accounts=("alice", "bob"))
def voice_note_heard_whole(world):
    """Alice and bob's chat is end-to-end encrypted, as its lock says on
    both sides. Alice holds the record button while she says a sentence
    into her microphone, lets go and sends the note; bob plays it and his
    speaker plays the whole sentence, no piece of it missing for longer
    than a call's player would conceal."""
    said = calls.speech(os.path.join(world.artifacts, "alice-says.wav"), SAID)
    other = calls.speech(os.path.join(world.artifacts, "other.wav"), OTHER)
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_chat_encrypted(alice)
    voice.record_and_send(alice, said)
    until(lambda: len(voice.notes_in_chat(alice)) == 1, "the note in alice's chat")

    person.open_chat(bob, "alice")
    person.wait_chat_encrypted(bob)
    button = voice.wait_playable(bob, timeout=60)
    shown = voice.note_time(button)
    world.log(f"bob's chat shows the note as {shown}")
    recorded = os.path.join(world.artifacts, "bob-speaker.wav")
    recording = bob.sound.record_speaker(world.processes, recorded)
    voice.play_whole(bob, duration_s=30)
    recording.stop(sig=signal.SIGINT)

    words = heard.measure(recorded, said, max_lag_s=20)
    against_other = heard.measure(recorded, other, max_lag_s=20)
    world.log(f"bob's speaker against alice's words: {words.summary()}; "
              f"against another sentence: {against_other.summary()}")
    world.log(words.picture())
    assert words.heard(), f"bob's speaker did not play alice's words whole: {words.summary()}"
    assert not against_other.heard(), \
        f"bob's speaker passes for another sentence too: {against_other.summary()}"


@scenario(accounts=("alice", "bob"), timeout=300, slow=True)
def call_to_a_closed_app(world):
    """Bob's app has gone (ended at once, as by a crash or a power cut) and
    alice sees that he is no longer online when she calls him: her call
    rings for the time a call may ring and then gives up, with "No answer"
    in her Calls tab. When bob starts his app again, it learns of the call
    it missed: his Calls tab counts one missed call and lists it from alice,
    and nothing rings."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")
    bob.kill()
    # The server ends a connection that has gone silent after 40 s.
    person.wait_peer_status(alice, lambda s: s != "online", what="bob not online", timeout=90)

    calls.place(alice, "audio")
    until(lambda: calls.calling(alice), "alice's call to ring")
    assert alice.ui.find(role="dialog", name="Call without encryption") is None, \
        "alice was asked to call without encryption"
    holds(lambda: calls.calling(alice), "alice's call to ring on", duration=10)
    until(lambda: not calls.calling(alice), "alice's call to give up", timeout=90)
    calls.wait_history_details(alice, ["No answer"])

    bob.start()
    until(lambda: calls.missed_count(bob) == 1, "bob's Calls tab to count one missed call",
          timeout=60, describe=lambda _: repr(calls.missed_count(bob)))
    assert not calls.ringing(bob), "a call that ended while bob's app was closed rings"
    calls.wait_history_rows(bob, [("alice", "Missed")])

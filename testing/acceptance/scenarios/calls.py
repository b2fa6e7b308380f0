"""Calls between two people, each in their own app with a speaker and a
microphone of its own: heard both ways, missed and declined."""

import os
import signal
import time

from harness import heard, person
from harness import steps_calls as calls
from harness.scenario import scenario
from harness.wait import until

# The share of the peer's audio frames due at a speaker that must reach it
# with the peer's audio (not concealed, not dropped).
PLAYED = 0.95

SENTENCES = {
    "alice": "Hello bob, this is alice calling. The quick brown fox jumps over the lazy dog, "
             "and one, two, three, four, five.",
    "bob": "Hi alice, bob here, I can hear you well. Pack my box with five dozen liquor jugs, "
           "six, seven, eight, nine, ten.",
}


def _call_from_alice(world):
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")
    calls.place(alice, "audio")
    # The local server serves encrypted calls: the call rings at bob's
    # without asking alice to call unencrypted.
    calls.wait_ringing(bob)
    assert alice.ui.find(role="dialog", name="Call without encryption") is None, \
        "alice was asked to call without encryption"
    return alice, bob


@scenario(accounts=("alice", "bob"))
def voice_call_heard_both_ways(world):
    """Alice calls bob and he answers; each call window's lock says the call
    is end-to-end encrypted. She says a sentence into her microphone, then
    he answers with his: each speaker plays the other's words, whole (no
    piece of them missing for longer than the player conceals), and each
    app plays at least 95 % of the frames due at its speaker with the
    other's audio."""
    said = {name: calls.speech(os.path.join(world.artifacts, f"{name}-says.wav"), text)
            for name, text in SENTENCES.items()}
    alice, bob = _call_from_alice(world)
    calls.answer(bob)
    for app in (alice, bob):
        calls.wait_in_call(app)
    for app, other in ((alice, bob), (bob, alice)):
        calls.wait_encrypted(app, other.name)
    # They greet each other first: the words below come once the call has
    # run for a few seconds, when the first moments' catching up of the
    # playout (the delay it shortens) is over.
    for app in (alice, bob):
        calls.wait_call_seconds(app, 3)

    recorded = {name: os.path.join(world.artifacts, f"{name}-speaker.wav") for name in said}
    recordings = [app.sound.record_speaker(world.processes, recorded[app.name])
                  for app in (alice, bob)]
    # One after the other, as people talk.
    for app in (alice, bob):
        player = app.sound.play_into_microphone(world.processes, said[app.name])
        until(lambda: not player.running(), f"{app.name}'s sentence to be said", timeout=60)
    for r in recordings:
        r.stop(sig=signal.SIGINT)
    calls.hang_up(alice)
    until(lambda: not calls.in_call(bob), "the call to end at bob")

    for app, other in ((alice, bob), (bob, alice)):
        words = heard.measure(recorded[app.name], said[other.name], max_lag_s=40)
        own = heard.measure(recorded[app.name], said[app.name], max_lag_s=40)
        world.log(f"{app.name}'s speaker against {other.name}'s words: {words.summary()}; "
                  f"against {app.name}'s own: {own.summary()}")
        world.log(words.picture())
        assert words.heard(), \
            f"{app.name}'s speaker did not play {other.name}'s words whole: {words.summary()}"
        summary = until(lambda: calls.playout(app), f"{app.name}'s call summary")
        world.log(f"{app.name}'s received audio: {summary}")
        assert summary.carried >= PLAYED, \
            f"{app.name}'s speaker got {other.name}'s audio in too few frames: {summary}"


@scenario(accounts=("alice", "bob"), timeout=300, slow=True)
def missed_call_ends_on_both_sides(world):
    """Alice calls bob, who lets it ring: after a minute the call stops on
    both sides within 2 s of each other, alice's Calls tab says "No answer"
    and bob's "Missed"."""
    alice, bob = _call_from_alice(world)
    until(lambda: not calls.calling(alice) or not calls.ringing(bob),
          "the call to stop ringing on either side", timeout=90)
    first = time.monotonic()
    until(lambda: not calls.calling(alice) and not calls.ringing(bob),
          "the call to stop ringing on both sides", timeout=10)
    gap = time.monotonic() - first
    world.log(f"the two sides ended {gap:.1f} s apart")
    assert gap <= 2.0, f"the sides ended {gap:.1f} s apart"
    calls.wait_history_details(alice, ["No answer"])
    calls.wait_history_details(bob, ["Missed"])


@scenario(accounts=("alice", "bob"))
def declined_call_ends_at_the_caller(world):
    """Alice calls bob, who declines: alice's call stops at once, and both
    Calls tabs say "Declined"."""
    alice, bob = _call_from_alice(world)
    calls.decline(bob)
    until(lambda: not calls.calling(alice), "alice's call to stop", timeout=10)
    calls.wait_history_details(alice, ["Declined"])
    calls.wait_history_details(bob, ["Declined"])

"""Calls between two people, each in their own app with a speaker and a
microphone of its own: heard both ways, missed and declined, rung to an app
that is hidden or behind other windows, and made without a camera."""

import os
import signal
import subprocess
import time

from harness import heard, person
from harness import steps_calls as calls
from harness import steps_files_notifications as files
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


def _new_notification(world, app, known, summary, body, timeout=30):
    """The first notification of `app` with `summary` and `body` that is not
    among `known`."""
    def probe():
        for n in files.notifications_of(world, app):
            if n.id not in known and n.summary == summary and n.body == body:
                return n
        return None
    return until(probe, f"a new notification {summary!r}: {body!r}", timeout=timeout,
                 describe=lambda _: repr(files.notifications_of(world, app)))


@scenario(accounts=("alice", "bob"))
def hidden_app_shows_a_ringing_call(world):
    """Bob's app runs hidden (started with --hidden, as the share tool
    starts it) when alice calls him: his window comes up showing the
    ringing call without taking the keyboard from alice's, and his desktop
    shows the notification "alice" / "Voice call" with Accept and Decline.
    Accept on the notification answers: both are in the call."""
    bob = world.app("bob").start(signed_in=True)
    bob.quit()
    bob.start(hidden=True)
    alice = world.app("alice").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")
    calls.place(alice, "audio")

    ring = world.notifications.wait_for(app=bob, summary="alice", body="Voice call")
    assert ("accept", "Accept") in ring.actions and ("decline", "Decline") in ring.actions, \
        f"the ringing call's notification offers {ring.actions}"
    bob.wait_window()
    calls.wait_ringing(bob)
    assert alice.ui.find(role="frame", states={"active"}) is not None, \
        "bob's ringing window took the keyboard from alice's"

    world.notifications.invoke(ring, "accept")
    for app in (alice, bob):
        calls.wait_in_call(app)
    calls.hang_up(alice)
    until(lambda: not calls.in_call(bob), "the call to end at bob")


@scenario(accounts=("alice", "bob"))
def ringing_call_declined_or_missed_from_the_desktop(world):
    """Bob's app is behind alice's window. She calls and he chooses Decline
    on the notification: her call stops and both Calls tabs say "Declined".
    She calls again and gives up before he answers: the ringing
    notification goes, one says "alice" / "Missed", and clicking it brings
    his app up with her chat open."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    files.wait_behind(bob)
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")

    calls.place(alice, "audio")
    ring = _new_notification(world, bob, set(), "alice", "Voice call")
    world.notifications.invoke(ring, "decline")
    until(lambda: not calls.calling(alice), "alice's call to stop", timeout=10)
    calls.wait_history_details(alice, ["Declined"])
    calls.wait_history_details(bob, ["Declined"])

    alice.bring_to_front()
    files.wait_behind(bob)
    person.open_chat(alice, "bob")
    calls.place(alice, "audio")
    second = _new_notification(world, bob, {ring.id}, "alice", "Voice call")
    calls.call_window(alice).wait(role="push button", name="Cancel").click()
    until(lambda: not calls.calling(alice), "alice's call to stop", timeout=10)
    world.notifications.wait_closed(second)
    missed = world.notifications.wait_for(app=bob, summary="alice", body="Missed")
    assert not [n for n in files.notifications_of(world, bob)
                if n.body == "Missed" and n.id != missed.id], "a missed call notified twice"

    world.notifications.invoke(missed, "default")
    bob.ui.wait(role="frame", states={"active"})
    person.wait_chat_open(bob, "alice")


def _tile_is_flat(world, app, node, name):
    """Whether the screen shows `node` as one flat colour (an empty tile)."""
    shots = files.pictures_folder(world)
    screen = os.path.join(shots, f"{app.name}-{name}-screen.png")
    world.display.screenshot(screen)
    tile = files.crop(screen, node.settled_extents(), os.path.join(shots, f"{app.name}-{name}.png"))
    done = subprocess.run(["identify", "-format", "%[fx:standard_deviation]", tile],
                          check=True, capture_output=True, text=True, timeout=60)
    spread = float(done.stdout)
    world.log(f"{app.name}'s {name}: colour spread {spread:.3f}")
    return spread < 0.02


@scenario(accounts=("alice", "bob"))
def video_call_without_a_camera_shows_the_avatar(world):
    """Neither alice nor bob has a camera. Alice makes a video call and bob
    answers: on each side the self-view says "No camera found" and shows
    the user's own avatar, not an empty tile, and the camera button says
    the same when the pointer rests on it."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")
    calls.place(alice, "video")
    calls.answer(bob)
    for app in (alice, bob):
        window = calls.call_window(app)
        calls.wait_in_call(app, "video")
        # The two call windows open in one place: this one in front.
        app.bring_to_front(window)
        selfview = window.wait(name="No camera found", description="call.active.pip")
        assert not _tile_is_flat(world, app, selfview, "self-view"), \
            f"{app.name}'s self-view is an empty tile"

        camera = window.wait(role="push button", description="call.controls.camera")
        x, y, w, h = camera.settled_extents()
        world.display.xdotool("mousemove", x + w // 2, y + h // 2)
        window.wait(name="No camera found",
                    where=lambda n: n.description != "call.active.pip")
    calls.hang_up(alice)

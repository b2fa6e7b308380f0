"""Steps of voice notes: recording one in the open chat by holding the
record button while a WAV plays into the microphone, sending it, playing a
received one.

    from harness import steps_voice as voice
    voice.record_and_send(alice, wav)    # held while the WAV is said
    play = voice.wait_playable(bob)      # the newest note's Play, once downloaded
    voice.play_whole(bob, duration_s)    # Play, then Pause, then Play again
"""

from .wait import DEFAULT_TIMEOUT, note, until

RECORD = "chatDetail.record"
PLAY = "voice.play"


def _recording(app):
    """True while the composer records or prepares a note: the strip stands
    in for the field and its buttons (the Attach button goes)."""
    return app.ui.find(role="push button", description="chatDetail.attach") is None


def record_and_send(app, wav, timeout=DEFAULT_TIMEOUT):
    """Holds the open chat's record button (voice note) while `wav` plays
    into the app's microphone, lets go when it has been said, and sends the
    note from its preview."""
    button = app.ui.wait(role="push button", name="Record voice message", description=RECORD)
    app.bring_to_front()
    x, y, w, h = button.settled_extents()
    cx, cy = x + w // 2, y + h // 2
    display = app.world.display
    display.xdotool("mousemove", cx, cy)
    until(lambda: display.pointer() == (cx, cy), f"the pointer at {cx},{cy}", timeout=10)
    note(f"{app.name}: hold {button} at {cx},{cy}")
    display.xdotool("mousedown", 1)
    try:
        until(lambda: _recording(app), f"{app.name}'s composer to record", timeout=timeout)
        player = app.sound.play_into_microphone(app.world.processes, wav)
        until(lambda: not player.running(), f"the words said into {app.name}'s microphone",
              timeout=120)
    finally:
        display.xdotool("mouseup", 1)
        note(f"{app.name}: release {button}")
    app.ui.wait(role="push button", name="Send", description="recording.send",
                timeout=timeout).click()
    until(lambda: not _recording(app), f"{app.name}'s composer to be back after sending",
          timeout=timeout)


def notes_in_chat(app):
    """The play buttons of the voice notes of the open chat, top first."""
    found = app.ui.find_all(role="push button", description=PLAY)
    return sorted(found, key=lambda n: n.extents[1])


def wait_playable(app, timeout=DEFAULT_TIMEOUT):
    """The newest voice note's play button once it says Play (downloaded);
    clicks Download where the note asks for it."""
    def probe():
        buttons = notes_in_chat(app)
        if not buttons:
            return None
        newest = buttons[-1]
        if newest.name == "Download":
            newest.click()
            return None
        return newest if newest.name == "Play" else None
    return until(probe, f"a voice note to play in {app.name}'s chat", timeout=timeout,
                 describe=lambda _: [b.name for b in notes_in_chat(app)])


def note_time(button):
    """The time shown beside a note's play button ("0:07")."""
    bubble = button.parent
    while bubble is not None and bubble.find(role="label", description="voice.time") is None:
        bubble = bubble.parent
    label = bubble and bubble.find(role="label", description="voice.time")
    return label.name if label is not None else None


def play_whole(app, duration_s, timeout=DEFAULT_TIMEOUT):
    """Clicks the newest note's Play and waits until it has played to its
    end: the button says Pause while it plays and Play again after."""
    wait_playable(app).click()
    until(lambda: notes_in_chat(app)[-1].name == "Pause", f"{app.name}'s note to play",
          timeout=timeout)
    until(lambda: notes_in_chat(app)[-1].name == "Play", f"{app.name}'s note to end",
          timeout=duration_s + timeout)


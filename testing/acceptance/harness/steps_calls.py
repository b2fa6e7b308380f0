"""Steps of calls: placing one from the open chat's info, the consent to a
call that the server cannot encrypt, answering, declining and hanging up,
what each side's call screens say, the speech each side says and hears, and
the call summary that the app writes when a call's media stop.

    from harness import steps_calls as calls
    calls.place(alice, "audio")          # from the open chat, through its info
    calls.call_anyway(alice)             # "Call without encryption" (a server without
                                         # encrypted calls): Call anyway
    calls.wait_ringing(bob)              # the incoming call's Accept
    calls.answer(bob)
    calls.wait_in_call(alice)            # "Voice call in progress"
    calls.wait_call_seconds(alice, 3)    # the call window's timer
    calls.wait_encrypted(alice, "bob")   # the call window's lock says so
    calls.hang_up(alice)
    calls.history_details(alice)         # ["No answer", ...] on the Calls tab
    calls.history_rows(bob)              # [("alice", "Missed"), ...]
    calls.missed_count(bob)              # the Calls tab's badge
    calls.playout(alice)                 # the last call's summary: what was played
"""

import re

from . import audio, procs
from .wait import DEFAULT_TIMEOUT, until

HANG_UP = "call.controls.hangup"


def place(app, kind="audio"):
    """Opens the info of the open chat (its title) and starts a call of
    `kind` ("audio" or "video") from it."""
    app.ui.wait(role="label", description="chatDetail.titleText").click()
    app.ui.wait(role="push button", name=kind).click()


def call_window(app, timeout=DEFAULT_TIMEOUT):
    """The app's call window (the frame 'Call'), once it shows."""
    return app.ui.wait(role="frame", name="Call", timeout=timeout)


def call_anyway(app, timeout=DEFAULT_TIMEOUT):
    """Answers the question of a call that the server cannot encrypt: Call
    anyway."""
    call_window(app, timeout).wait(role="dialog", name="Call without encryption",
                                   timeout=timeout)
    call_window(app).wait(role="push button", name="Call anyway").click()


def calling(app):
    """True while the app's call window says it calls."""
    window = app.ui.find(role="frame", name="Call")
    return window is not None and window.find(role="label", name="Calling…") is not None


def ringing(app):
    """True while the app offers to accept an incoming call."""
    return app.ui.find(role="push button", name="Accept") is not None


def wait_ringing(app, timeout=DEFAULT_TIMEOUT):
    return until(lambda: ringing(app), f"an incoming call at {app.name}", timeout=timeout)


def answer(app):
    wait_ringing(app)
    app.ui.wait(role="push button", name="Accept").click()


def decline(app):
    wait_ringing(app)
    app.ui.wait(role="push button", name="Decline").click()


def wait_in_call(app, kind="audio", timeout=DEFAULT_TIMEOUT):
    """Waits until the call window shows the running call."""
    title = "Video call in progress" if kind == "video" else "Voice call in progress"
    return call_window(app, timeout).wait(role="label", name=title, timeout=timeout)


def call_seconds(app):
    """How long the running call has lasted by the call window's timer
    ("01:05" is 65); None while it shows none."""
    window = app.ui.find(role="frame", name="Call")
    timer = window and window.find(role="label", name=re.compile(r"^\d+:\d\d$"))
    if timer is None:
        return None
    minutes, seconds = timer.name.split(":")
    return int(minutes) * 60 + int(seconds)


def wait_call_seconds(app, seconds, timeout=DEFAULT_TIMEOUT):
    """Waits until the call window's timer says the call has lasted
    `seconds`."""
    return until(lambda: (call_seconds(app) or 0) >= seconds,
                 f"{app.name}'s call to last {seconds} s", timeout=timeout)


def security_lock(app):
    """The lock before the peer's name in the call window (its name says
    how the call is protected, its description names the state), or None."""
    window = app.ui.find(role="frame", name="Call")
    return window and window.find(role="push button", description=_SECURITY)


_SECURITY = re.compile(r"^call\.active\.security\.")


def wait_encrypted(app, peer_name, timeout=DEFAULT_TIMEOUT):
    """Waits until the call window's lock says that the call is end-to-end
    encrypted with `peer_name` (while the key travels it says it waits for
    it)."""
    said = f"This call is end-to-end encrypted: only you and {peer_name} hear and see it."

    def probe():
        lock = security_lock(app)
        return lock is not None and lock.description == "call.active.security.encrypted" \
            and lock.name == said
    return until(probe, f"{app.name}'s call lock to say the call is encrypted", timeout=timeout,
                 describe=lambda _: (lambda n: n and (n.description, n.name))(security_lock(app)))


def hang_up(app):
    call_window(app).wait(role="push button", description=HANG_UP).click()


def in_call(app):
    window = app.ui.find(role="frame", name="Call")
    return window is not None and window.find(role="push button", description=HANG_UP) is not None


def history_details(app):
    """The status words of the rows of the Calls tab, top row first."""
    app.ui.wait(role="push button", description="tab.calls").click()
    labels = app.ui.find_all(role="label",
                             name=re.compile(r"^(Missed|Declined|Cancelled|No answer)$"))
    placed = sorted(labels, key=lambda n: n.extents[1])
    return [n.name for n in placed]


_STATUS = re.compile(r"^(Missed|Declined|Cancelled|No answer)$")


def history_rows(app):
    """The rows of the Calls tab as (name, status word), top row first: each
    status word under the name of its row's person."""
    app.ui.wait(role="push button", description="tab.calls").click()
    labels = app.ui.find_all(role="label")
    rows = []
    for detail in sorted((n for n in labels if _STATUS.match(n.name)), key=lambda n: n.extents[1]):
        x, y = detail.extents[:2]
        above = [n for n in labels if n.extents[0] == x and n.extents[1] < y
                 and not _STATUS.match(n.name)]
        name = max(above, key=lambda n: n.extents[1]).name if above else None
        rows.append((name, detail.name))
    return rows


def wait_history_rows(app, rows, timeout=DEFAULT_TIMEOUT):
    rows = [tuple(r) for r in rows]
    shown = {}

    def probe():
        shown["rows"] = history_rows(app)
        return shown["rows"] == rows
    return until(probe, f"the Calls tab of {app.name} to show {rows}", timeout=timeout,
                 describe=lambda _last: f"{shown.get('rows')}")


def missed_count(app):
    """The number on the Calls tab's badge (0 when it shows none)."""
    tab = app.ui.wait(role="push button", description="tab.calls")
    for label in tab.find_all(role="label"):
        if label.name.isdigit():
            return int(label.name)
    return 0


def wait_history_details(app, details, timeout=DEFAULT_TIMEOUT):
    details = list(details)
    shown = {}

    def probe():
        shown["rows"] = history_details(app)
        return shown["rows"] == details
    return until(probe, f"the Calls tab of {app.name} to show {details}", timeout=timeout,
                 describe=lambda _last: f"{shown.get('rows')}")


# --- speech and the call's summary ---------------------------------------------


def speech(path, text, lead_s=0.5, tail_s=1.5):
    """A WAV of `text` spoken, with `lead_s` of silence before and `tail_s`
    after it (the end still travels while the player plays the silence)."""
    raw = audio.speech_wav(path + ".raw.wav", text)
    procs.run(["sox", raw, path, "pad", str(lead_s), str(tail_s)], timeout=60)
    return path


_PLAYOUT = re.compile(r"audio playout this call: played (\d+), concealed (\d+) "
                      r"\((\d+) rebuilt from the next packet\)")
_DROPPED = re.compile(r"dropped this call: stale audio (\d+), audio over the playback backlog (\d+)")


class Playout:
    """What the app wrote of its last call's received audio when the call's
    media stopped, in 20 ms frames: `played` from a packet, `concealed` for
    a packet that was missing (`rebuilt` of them from the next packet's
    redundancy), `over_backlog` dropped before the speaker."""

    def __init__(self, played, concealed, rebuilt, over_backlog):
        self.played, self.concealed = played, concealed
        self.rebuilt, self.over_backlog = rebuilt, over_backlog

    @property
    def due(self):
        """The frames of the peer's stream that came due for the speaker."""
        return self.played + self.concealed

    @property
    def carried(self):
        """The share of them that reached the speaker with the peer's
        audio: played or rebuilt, and not dropped over the backlog (a
        concealed frame is made up, not heard)."""
        if self.due == 0:
            return 0.0
        return max(0, self.played + self.rebuilt - self.over_backlog) / self.due

    def __str__(self):
        return (f"played {self.played}, concealed {self.concealed} ({self.rebuilt} rebuilt), "
                f"dropped over the backlog {self.over_backlog}: {self.carried:.1%} carried audio")


def playout(app):
    """The summary of the app's last call (a `Playout`), None before a
    call's media stopped."""
    text = app.proc.log_text()
    found = _PLAYOUT.findall(text)
    if not found:
        return None
    played, concealed, rebuilt = (int(v) for v in found[-1])
    # The drop line follows the playout line of the same stop, when there
    # were drops.
    tail = text[text.rfind("audio playout this call"):]
    dropped = _DROPPED.search(tail)
    return Playout(played, concealed, rebuilt, int(dropped.group(2)) if dropped else 0)

"""A chat looked at again: once the app has started anew (and fetched what it
missed), and once it was installed again (its data gone, its keys kept, so
that it fetches the history afresh), each time long enough for a late
delivery to show.

    from harness import steps_again as again
    again.stays_away(carol, ["while carol was out"])
    again.after_restart(carol, "Trip", kept=["Hello both"], gone=["while carol was out"])
    again.after_restart(carol, "Trip", kept=["Hello both"], gone=["while carol was out"],
                        reinstall=True)
"""

import re

from . import person
from .wait import holds

# How long a person looks for a message that must not show: longer than the
# app waits before it sends again what was not acknowledged, and than the
# fetch of what was missed after it connects.
LATE_S = 15


def shows_text(app, text):
    """Whether anything on `app`'s screen reads `text` (a message row, a chat
    list preview, a notice)."""
    pattern = re.compile(re.escape(text))
    return app.ui.find(name=pattern) is not None or app.ui.find(
        role="list item", containing=pattern) is not None


def stays_away(app, texts, duration=LATE_S):
    """Checks that nothing on `app`'s screen reads any of `texts` for
    `duration` seconds."""
    holds(lambda: not any(shows_text(app, t) for t in texts),
          f"{app.name} not showing {list(texts)!r}", duration)


def after_restart(app, chat, kept, gone, reinstall=False, duration=LATE_S):
    """Quits the app (and with `reinstall`, installs it again) and starts
    it: the chat `chat` shows every text of `kept` and, for `duration`
    seconds, none of `gone`."""
    app.quit()
    if reinstall:
        app.reinstall()
    app.start()
    app.pass_first_run_prompts()
    person.open_chat(app, chat)
    for text in kept:
        person.message_row(app, text, timeout=60)
    stays_away(app, gone, duration)

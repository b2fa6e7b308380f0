"""Steps around what others see of a person's activity: the "Show My
Activity" switch of the Privacy settings, and blocking a peer from the open
chat's info."""

from . import person
from .wait import DEFAULT_TIMEOUT, until

# What the chat header says of a peer whose presence the service does not
# give: no time at all.
NOTHING_SEEN = "last seen a long time ago"


def _unblock_bar(app, timeout=DEFAULT_TIMEOUT):
    """The chat's Unblock button in place of its composer (not the row of
    the chat's info)."""
    return app.ui.wait(role="push button", name="Unblock", timeout=timeout,
                       where=lambda n: n.description != "block.unblock")


def _activity_switch(app):
    return app.ui.wait(role="check box", name="Show My Activity")


def set_show_my_activity(app, on, timeout=DEFAULT_TIMEOUT):
    """Settings, Privacy: turns "Show My Activity" on or off (nothing when it
    is so already) and waits until the switch shows it."""
    app.bring_to_front()
    person.open_settings_row(app, "Privacy")
    if ("checked" in _activity_switch(app).states) != on:
        _activity_switch(app).click()
    until(lambda: ("checked" in _activity_switch(app).states) == on,
          f"\"Show My Activity\" {'on' if on else 'off'} in {app.name}'s settings",
          timeout=timeout)


def block_open_chats_peer(app, peer, timeout=DEFAULT_TIMEOUT):
    """In the open chat with `peer`: its info (the title), Block, and Block
    again in the question; waits until the chat offers Unblock in place of
    its composer, with the info closed again."""
    app.bring_to_front()
    app.ui.wait(role="label", description="chatDetail.titleText").click()
    app.ui.wait(description="block.block", timeout=timeout).click()
    app.ui.wait(role="dialog", name=f"Block {peer}?", timeout=timeout) \
        .wait(role="push button", name="Block").click()
    app.ui.wait(description="block.unblock", timeout=timeout)
    app.world.display.key("Escape")
    _unblock_bar(app, timeout)


def unblock_open_chats_peer(app, timeout=DEFAULT_TIMEOUT):
    """In the open chat of a blocked peer: Unblock, in place of the
    composer; waits until the composer is back."""
    app.bring_to_front()
    _unblock_bar(app, timeout).click()
    person.composer(app)

"""What a person does in the app, step by step, and what they read in it:
the building blocks of scenarios. Every step drives the app through its
accessibility tree (harness.atspi) and waits for what a person would wait
for; none reaches into the app.

    from harness import person
    person.new_chat(alice, "bob")
    person.send_text(alice, "Hello bob")
    row = person.message_row(alice, "Hello bob")
    person.wait_mark(alice, "Hello bob", "delivered")
    person.open_chat(bob, "alice")
    person.wait_peer_status(alice, "online")
    person.wait_chat_encrypted(alice)   # the lock before the chat's title

Texts are the app's own (the labels a person reads); controls without a
text of their own are found by their accessibility identifier, which the
app gives as the accessible description when the harness starts it.
"""

import re

from .wait import DEFAULT_TIMEOUT, until

MESSAGE_ROW = re.compile(r"^chatDetail\.message\.")
# A message's text: "message.text", or "message.spoilerHidden" while hidden
# spoilers are covered (its name then reads them as ▒).
MESSAGE_TEXT = re.compile(r"^message\.(text|spoilerHidden)$")
MARK = re.compile(r"^deliveryMark\.")
PEER_STATUS = "chatDetail.peerStatus"

# --- tabs, the settings hub ---------------------------------------------------


def open_tab(app, title):
    """Clicks one of the tab buttons: "Contacts", "Chats", "Calls",
    "Settings"."""
    app.ui.wait(role="push button", description=f"tab.{title.lower()}").click()


def open_settings_row(app, title):
    """Opens a row of the settings hub ("Connect", "Devices", ...)."""
    until(lambda: _settings_row(app, title), f"{app.name}'s settings to list {title!r}",
          describe=lambda _: app.ui.driver.summary()).find(role="label", name=title).click()


def _settings_row(app, title):
    """The settings hub's row `title` when the hub is shown; else clicks
    Settings and returns the row if it came at once, None when not yet. The
    app shows its chats by itself each time it connects, so a wait for a
    settings row looks again, and clicks Settings again, until the row is
    there, as a person would."""
    row = app.ui.find(role="list item", containing=title)
    if row is None:
        open_tab(app, "Settings")
        row = app.ui.find(role="list item", containing=title)
    return row


def connection_state(app):
    """The connection state the settings hub shows beside "Connect":
    "Connected" or "Not connected"; None while the settings list is not
    shown."""
    row = _settings_row(app, "Connect")
    if row is None:
        return None
    labels = [n.name for n in row.find_all(role="label")]
    return next((t for t in labels if t in ("Connected", "Not connected")), None)


def wait_connection_state(app, state, timeout=DEFAULT_TIMEOUT):
    return until(lambda: connection_state(app) == state,
                 f"{app.name}'s settings to say {state!r}", timeout=timeout)


# --- chats ----------------------------------------------------------------------


def type_new_chat_id(app, kandro_id):
    """"+" → New Chat, and the Kandro ID typed in its sheet (which then
    lists the people found for it)."""
    ui = app.ui
    ui.wait(role="push button", description="chat.list.newChat").click()
    ui.wait(role="menu item", name="New Chat").click()
    ui.wait(role="text", description="Kandro ID").type(kandro_id)


def new_chat(app, kandro_id):
    """Starts a one-to-one chat: "+" → New Chat, types the Kandro ID,
    Create. Returns when the chat is open with the peer's name in its
    header."""
    type_new_chat_id(app, kandro_id)
    app.ui.wait(role="push button", name="Create").click()
    wait_chat_open(app, kandro_id)


def chat_row(app, title, timeout=DEFAULT_TIMEOUT):
    """The chat list's row of the chat named `title` (the Chats tab must be
    the one shown, as it is at start)."""
    return app.ui.wait(role="list item", timeout=timeout,
                       where=lambda n: not MESSAGE_ROW.match(n.description)
                       and n.find(role="label", name=title) is not None)


def unread_count(row):
    """The unread badge of a chat row (0 when there is none)."""
    for label in row.find_all(role="label"):
        if label.name.isdigit():
            return int(label.name)
    return 0


def open_chat(app, title):
    """Brings the app to the front and opens the chat `title` from the chat
    list, as a person clicking its row."""
    app.bring_to_front()
    open_tab(app, "Chats")
    chat_row(app, title).click()
    wait_chat_open(app, title)


def wait_chat_open(app, title, timeout=DEFAULT_TIMEOUT):
    """Waits until the open chat's header names `title` and the composer is
    there."""
    app.ui.wait(role="text", description="chatDetail.messageField", timeout=timeout)
    return app.ui.wait(role="label", name=title, description="chatDetail.titleText",
                       timeout=timeout)


def composer(app):
    return app.ui.wait(role="text", description="chatDetail.messageField")


def type_in_composer(app, text):
    """Types into the message field (focusing the window and the field)."""
    composer(app).type(text)


def send_text(app, text):
    """Types `text` in the open chat's message field and clicks Send; waits
    until the message shows in the chat."""
    type_in_composer(app, text)
    return press_send(app, text)


def press_send(app, text):
    """Clicks Send for what the composer holds (`text`); waits until the
    composer is empty and the message shows in the chat."""
    app.ui.wait(role="push button", description="chatDetail.send").click()
    until(lambda: composer(app).text == "", f"{app.name}'s composer to empty after sending")
    return message_row(app, text)


def message_rows(app):
    return app.ui.find_all(role="list item", description=MESSAGE_ROW)


def message_row(app, text, timeout=DEFAULT_TIMEOUT):
    """The open chat's row whose message text is `text` (a str, equal, or a
    regex), as a screen reader reads it."""
    return app.ui.wait(role="list item", description=MESSAGE_ROW, timeout=timeout,
                       where=lambda n: n.find(role="label", description=MESSAGE_TEXT,
                                              name=text) is not None)


def messages_with_text(app, text):
    """How many rows of the open chat show `text`."""
    return len([r for r in message_rows(app)
                if r.find(role="label", description=MESSAGE_TEXT, name=text) is not None])


def mark_of(row):
    """The delivery mark a row shows: "pending", "sent", "delivered",
    "read" or "notSent" (from its identifier; a screen reader reads it as
    "Waiting", "Sent", ...); None for a message without one (incoming)."""
    mark = row.find(role="label", description=MARK)
    return mark.description.split(".", 1)[1] if mark is not None else None


def wait_mark(app, text, mark, timeout=DEFAULT_TIMEOUT):
    """Waits until the message `text` shows the delivery mark `mark`."""
    return until(lambda: mark_of(message_row(app, text, timeout=5)) == mark,
                 f"the mark {mark!r} on {text!r} in {app.name}'s chat", timeout=timeout,
                 describe=lambda _: _marks(app))


def _marks(app):
    try:
        return "; ".join(
            f"{(r.find(role='label', description=MESSAGE_TEXT) or r).name!r}: {mark_of(r)}"
            for r in message_rows(app))
    except Exception as e:  # noqa: BLE001
        return repr(e)


def peer_status(app):
    """The open direct chat's status line under its title ("online",
    "typing…", "last seen recently", ...), or None when it has none."""
    label = app.ui.find(role="label", description=PEER_STATUS)
    return label.name if label is not None else None


def wait_peer_status(app, status, timeout=DEFAULT_TIMEOUT, what=None):
    """Waits until the open chat's status line reads `status` (a str, equal,
    or a regex, or a callable; `what` names a callable in reports)."""
    def ok():
        value = peer_status(app)
        if isinstance(status, re.Pattern):
            return value is not None and status.search(value)
        if callable(status):
            return status(value)
        return value == status
    until(ok, f"{app.name}'s chat header to say {what or repr(status)}", timeout=timeout,
          describe=lambda _: repr(peer_status(app)))
    return peer_status(app)



CHAT_LOCK = re.compile(r"^chatDetail\.(encrypted|notEncrypted)$")
ENCRYPTED_CHAT = "Messages in this chat are end-to-end encrypted."


def chat_lock(app):
    """The open chat's lock before its title, or None while it shows none:
    its name says how the chat is protected, as its explanation does."""
    return app.ui.find(role="push button", description=CHAT_LOCK)


def wait_chat_encrypted(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the open chat's lock says that its messages are
    end-to-end encrypted."""
    def probe():
        lock = chat_lock(app)
        return lock is not None and lock.description == "chatDetail.encrypted" \
            and lock.name.startswith(ENCRYPTED_CHAT)
    until(probe, f"{app.name}'s chat lock to say the chat is encrypted", timeout=timeout,
          describe=lambda _: (lambda n: n and (n.description, n.name))(chat_lock(app)))


# --- account --------------------------------------------------------------------


KEYS_WARNING = ("If this is the only device where Kandro works, the encrypted messages kept "
                "for you can no longer be read after you sign in again, and the people you "
                "talk to are told that your encryption keys changed.")


def sign_out(app, warns_of_keys=None):
    """Settings → Connect → Logout, confirmed. Returns when the connect panel
    offers "Create a new account" again. With `warns_of_keys` True or False,
    checks whether the confirmation warns that this device's keys go too."""
    open_settings_row(app, "Connect")
    app.ui.wait(role="push button", description="connect.logout").click()
    dialog = app.ui.wait(role="dialog", name="Log out and delete all local data?")
    if warns_of_keys is not None:
        message = dialog.wait(role="label", name=re.compile("^Chats, contacts, and downloaded")).name
        assert (KEYS_WARNING in message) == warns_of_keys, (
            f"the sign-out confirmation says {message!r}")
    dialog.wait(role="push button", name="Logout").click()
    app.ui.wait(role="push button", name="Create a new account")


def sign_in(app, user, password):
    """Types the user name and password in the connect panel and clicks
    Connect."""
    ui = app.ui
    ui.wait(role="text", description="Username").type(user, clear=True)
    ui.wait(role="password text", description="Password").type(password, clear=True)
    ui.wait(role="push button", name="Connect").click()

"""What a person who listens to a screen reader does with the chat list, the
composer and the message rows: every control found by the name it is read
by, never by its identifier.

    from harness import steps_named_controls as named
    named.new_chat(alice, "bob")
    named.open_chat(bob, "alice, 1 unread, Hello bob")
    named.wait_mark_read_as(alice, "Hello bob", "Delivered")
    named.choose_formatting(alice, "Strikethrough")
"""

from . import person
from .wait import DEFAULT_TIMEOUT, until

# The buttons of the composer's format bar, as they are read.
FORMAT_BUTTONS = ("Heading", "Subheading", "Bulleted list", "Numbered list", "Quote", "Code block",
                  "Bold", "Italic", "Strikethrough", "Spoiler", "Code", "Link")
MORE_FORMATTING = "More formatting"


def resize(app, width, height):
    """Sizes the app's window as a person dragging its corner would, and
    waits until its accessibility tree reports the size."""
    x, y, _, _ = app.world.display.geometry(app.window)
    app.world.display.place(app.window, x, y, width, height)
    until(lambda: (app.ui.find(role="frame") or app.ui).extents[2:] == (width, height),
          f"{app.name}'s window to report {width}x{height}", timeout=20)


def new_chat(app, kandro_id):
    """Starts a one-to-one chat from the chat list's button read "New
    Chat": its menu's "New Chat", the Kandro ID, Create."""
    app.ui.wait(role="push button", name="New Chat").click()
    app.ui.wait(role="menu item", name="New Chat").click()
    app.ui.wait(role="text", description="Kandro ID").type(kandro_id)
    app.ui.wait(role="push button", name="Create").click()
    person.wait_chat_open(app, kandro_id)


def chat_row(app, spoken, timeout=DEFAULT_TIMEOUT):
    """The chat list's row that a screen reader reads as `spoken` (its
    chat's title, unread count and last message)."""
    return app.ui.wait(role="list item", name=spoken, timeout=timeout)


def open_chat(app, spoken, title=None):
    """Opens the chat whose row reads `spoken`; waits for its header to name
    `title` (the row's first words when not given)."""
    app.bring_to_front()
    person.open_tab(app, "Chats")
    chat_row(app, spoken).click()
    person.wait_chat_open(app, title or spoken.split(", ", 1)[0])


def mark_read_as(row):
    """The delivery state of a row as a screen reader reads it ("Waiting",
    "Sent", "Delivered", "Read", "Not Sent"); None without a mark."""
    mark = row.find(role="label", description=person.MARK)
    return mark.name if mark is not None else None


def wait_mark_read_as(app, text, spoken, timeout=DEFAULT_TIMEOUT):
    """Waits until the message `text` reads its delivery state as
    `spoken`."""
    return until(lambda: mark_read_as(person.message_row(app, text, timeout=5)) == spoken,
                 f"{app.name}'s {text!r} to read {spoken!r}", timeout=timeout,
                 describe=lambda _: repr(mark_read_as(person.message_row(app, text, timeout=1))))


def format_bar(app):
    """The composer's format bar buttons on screen: {name: node}."""
    field = person.composer(app)
    box = field.parent
    return {n.name: n for n in box.find_all(role="push button")
            if n.name in FORMAT_BUTTONS + (MORE_FORMATTING,)}


def open_more_formatting(app):
    """Opens the format bar's "More formatting" menu; returns the menu."""
    app.bring_to_front()
    app.ui.wait(role="push button", name=MORE_FORMATTING).click()
    return app.ui.wait(role="popup menu", containing=lambda name: name in FORMAT_BUTTONS)


def choose_formatting(app, name):
    """Chooses `name` ("Strikethrough", "Link", ...) from the "More
    formatting" menu."""
    open_more_formatting(app).wait(role="menu item", name=name).click()
    app.ui.wait_gone(role="popup menu")


def close_menu(app):
    """Closes the open menu with Escape."""
    app.world.display.key("Escape")
    app.ui.wait_gone(role="popup menu")

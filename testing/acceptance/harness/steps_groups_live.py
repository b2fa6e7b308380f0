"""What a person does with a group and reads in it while its members change
it: makes one with people found by their Kandro ID, renames it, reads its
header's status line (members, who types) and its system lines.

    from harness import steps_groups_live as groups
    groups.new_group(alice, "Trip", ["carol", "dave"])
    groups.wait_room_status(carol, "alice is typing…")
    groups.rename(alice, "Road trip")
    groups.wait_system_line(carol, "The name is now “Road trip”")
    groups.new_channel(alice, "News", ["carol", "dave"])
    groups.publish_poll(alice, "Lunch?", "Where?", ["Pizza", "Soup"], several=True)
    groups.vote(carol, "Pizza")
    groups.wait_poll(alice, {"Pizza": "100%", "Soup": "0%"}, "Votes: 1")
"""

import re

from . import person
from .wait import DEFAULT_TIMEOUT, until

ROOM_STATUS = "chatDetail.roomStatus"
SYSTEM_ROW = re.compile(r"^chatDetail\.system\.")


def new_group(app, name, members, channel=False):
    """"+" → New Group (its Channel tab for a channel): the name typed, each
    member found by their Kandro ID in the people picker and picked, Create.
    Returns when the chat is open with its name in the header."""
    ui = app.ui
    app.bring_to_front()
    ui.wait(role="push button", description="chat.list.newChat").click()
    ui.wait(role="menu item", name="New Group").click()
    if channel:
        ui.wait(role="page tab", name="Channel").click()
    ui.wait(role="text", description="Channel name" if channel else "Group name").type(name)
    for member in members:
        ui.wait(role="text", description="Name or Kandro ID").type(member, clear=True)
        ui.wait(description=f"groupMembers.found.{member}").click()
        # A picked person moves to the chosen ones.
        ui.wait(description=f"groupMembers.row.{member}")
    ui.wait(role="push button", name="Create").click()
    person.wait_chat_open(app, name)


def room_status(app):
    """The open group's status line under its title (its members, or who is
    typing), None when there is none."""
    label = app.ui.find(role="label", description=ROOM_STATUS)
    return label.name if label is not None else None


def wait_room_status(app, status, timeout=DEFAULT_TIMEOUT):
    """Waits until the open group's status line reads `status` (a str, or a
    regex)."""
    def ok():
        value = room_status(app)
        if isinstance(status, re.Pattern):
            return value is not None and status.search(value)
        return value == status
    until(ok, f"{app.name}'s group header to say {status!r}", timeout=timeout,
          describe=lambda _: repr(room_status(app)))
    return room_status(app)


def system_lines(app):
    """The system lines of the open chat, as a screen reader reads them."""
    out = []
    for row in app.ui.find_all(role="list item", description=SYSTEM_ROW):
        out += [n.name for n in row.find_all(role="label") if n.name]
    return out


def wait_system_line(app, line, timeout=DEFAULT_TIMEOUT):
    """Waits until the open chat shows the system line `line`."""
    return until(lambda: line in system_lines(app),
                 f"{app.name}'s chat to show the line {line!r}", timeout=timeout,
                 describe=lambda _: repr(system_lines(app)))


def rename(app, name):
    """The open group's information (Info) → Edit: the name replaced by
    `name`, Save; back in the chat."""
    ui = app.ui
    app.bring_to_front()
    ui.wait(role="push button", name="Info").click()
    ui.wait(role="push button", name="Edit").click()
    field = ui.wait(role="text", description=re.compile(r"^Group name$"))
    field.type(name, clear=True)
    until(lambda: field.text == name, f"the edit sheet to hold {name!r}",
          describe=lambda _: repr(field.text))
    ui.wait(role="push button", name="Save").click()
    ui.wait_gone(role="push button", name="Save")


def new_channel(app, name, subscribers):
    """A channel made like a group, from the New Group sheet's Channel tab."""
    new_group(app, name, subscribers, channel=True)


# --- channel posts ---------------------------------------------------------------


def write_post(app, text):
    """In the open channel: Write Post, `text` typed into the post's editor
    (not the chat's message field). Returns the app's tree."""
    ui = app.ui
    app.bring_to_front()
    ui.wait(role="push button", description="chatDetail.writePost").click()
    editor = ui.wait(role="text", description="richEditor.text",
                     where=lambda n: n.find(role="text", description="chatDetail.messageField")
                     is None)
    editor.type(text)
    return ui


def publish_poll(app, text, question, options, several=False):
    """In the open channel: Write Post, `text` typed, Poll from the editor's
    bar with `question` and `options` (and "Several Answers"), Done,
    Preview, Publish. Returns when the post's poll shows in the channel."""
    ui = write_post(app, text)
    ui.wait(role="push button", name="Poll").click()
    ui.wait(role="text", description="Question").type(question)
    for i, option in enumerate(options):
        ui.wait(role="text", description=f"Option {i + 1}").type(option)
    if several:
        ui.wait(name="Several Answers").click()
    ui.wait(role="push button", name="Done").click()
    ui.wait(role="push button", name="Preview").click()
    ui.wait(role="push button", name="Publish").click()
    ui.wait_gone(role="push button", name="Publish")
    return poll_option(app, options[0])


def publish_text(app, text):
    """In the open channel: Write Post, `text` typed, Preview, Publish.
    Returns the post's row once it shows in the channel."""
    ui = write_post(app, text)
    ui.wait(role="push button", name="Preview").click()
    ui.wait(role="push button", name="Publish").click()
    ui.wait_gone(role="push button", name="Publish")
    return person.message_row(app, text)


def poll_option(app, option, timeout=DEFAULT_TIMEOUT):
    """The open chat's poll row of the answer `option`."""
    return app.ui.wait(role="push button", name=option, timeout=timeout,
                       description=re.compile(r"^chatDetail\.poll\.option\."))


def vote(app, option):
    """Taps the answer `option` of the open chat's poll."""
    app.bring_to_front()
    poll_option(app, option).click()


def poll_results(app):
    """What the open chat's poll shows: ({answer: percentage}, total line),
    the percentages only while the results are shown."""
    shown = {}
    for row in app.ui.find_all(role="push button",
                               description=re.compile(r"^chatDetail\.poll\.option\.")):
        percent = [n.name for n in row.find_all(role="label") if n.name.endswith("%")]
        shown[row.name] = percent[0] if percent else None
    total = app.ui.find(role="label", name=re.compile(r"^Votes: "))
    return shown, total.name if total is not None else None


def wait_poll(app, percentages, total, timeout=DEFAULT_TIMEOUT):
    """Waits until the open chat's poll shows `percentages` ({answer: "50%"})
    and the total line `total` ("Votes: 2")."""
    return until(lambda: poll_results(app) == (percentages, total),
                 f"{app.name}'s poll to show {percentages} and {total!r}", timeout=timeout,
                 describe=lambda _: repr(poll_results(app)))


def open_channel(app, title):
    """Opens the channel `title` from the chat list as a subscriber, whose
    channel has no composer: returns when its header names it."""
    app.bring_to_front()
    person.open_tab(app, "Chats")
    person.chat_row(app, title).click()
    return app.ui.wait(role="label", name=title, description="chatDetail.titleText")

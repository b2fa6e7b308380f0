"""What a person does with a group and reads in it while its members change
it: makes one with people found by their Kandro ID, renames it, reads its
header's status line (members, who types) and its system lines.

    from harness import steps_groups_live as groups
    groups.new_group(alice, "Trip", ["carol", "dave"])
    groups.wait_room_status(carol, "alice is typing…")
    groups.rename(alice, "Road trip")
    groups.wait_system_line(carol, "The name is now “Road trip”")
"""

import re

from . import person
from .wait import DEFAULT_TIMEOUT, until

ROOM_STATUS = "chatDetail.roomStatus"
SYSTEM_ROW = re.compile(r"^chatDetail\.system\.")


def new_group(app, name, members):
    """"+" → New Group: the name typed, each member found by their Kandro ID
    in the people picker and picked, Create. Returns when the group's chat
    is open with its name in the header."""
    ui = app.ui
    app.bring_to_front()
    ui.wait(role="push button", description="chat.list.newChat").click()
    ui.wait(role="menu item", name="New Group").click()
    sheet = ui.wait(role="text", description="Group name")
    sheet.type(name)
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

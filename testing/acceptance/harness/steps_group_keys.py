"""What a person does with an encrypted group's members from its
information sheet, and reads in it: removes a member, adds one again,
reads the invitation link, joins by a link typed into the join sheet.

    from harness import steps_group_keys as keys
    keys.new_encrypted_group(alice, "Trip", ["carol", "dave"])
    keys.remove_member(alice, "carol")
    keys.add_members(alice, ["carol"])
    link = keys.invitation_link(alice)
    keys.join_by_link(dave, link, "Trip")
"""

import re

from . import person
from . import steps_groups_live as groups
from .wait import DEFAULT_TIMEOUT, until

GROUP_LINK = re.compile(r"^https://[^/]+/g/\S+$")


def new_encrypted_group(app, name, members):
    """"+" → New Group as `groups.new_group` does, checking on the way that
    the sheet's "Encrypted" switch is on (as it comes) before Create."""
    ui = app.ui
    app.bring_to_front()
    ui.wait(role="push button", description="chat.list.newChat").click()
    ui.wait(role="menu item", name="New Group").click()
    ui.wait(role="text", description="Group name").type(name)
    for member in members:
        ui.wait(role="text", description="Name or Kandro ID").type(member, clear=True)
        ui.wait(description=f"groupMembers.found.{member}").click()
        ui.wait(description=f"groupMembers.row.{member}")
    ui.wait(name="Encrypted", states="checked")
    ui.wait(role="push button", name="Create").click()
    person.wait_chat_open(app, name)
    groups.wait_room_status(app, f"{len(members) + 1} members")


def open_info(app):
    """The open group's header → Info: returns when its member list shows."""
    app.bring_to_front()
    app.ui.wait(role="push button", name="Info").click()
    app.ui.wait(description=re.compile(r"^groupInfo\.member\."))


def close_info(app):
    app.ui.wait(role="push button", description="groupInfo.close").click()
    app.ui.wait_gone(description="groupInfo.close")


def member_row(app, user_id, timeout=DEFAULT_TIMEOUT):
    """The row of `user_id` in the open information sheet's member list."""
    return app.ui.wait(description=f"groupInfo.member.{user_id}", timeout=timeout)


def remove_member(app, user_id):
    """Info → the member's row → "Remove from Group"; returns when the member
    has left the list, back in the chat."""
    open_info(app)
    member_row(app, user_id).click()
    app.ui.wait(role="push button", name="Remove from Group").click()
    app.ui.wait_gone(description=f"groupInfo.member.{user_id}")
    close_info(app)


def add_members(app, user_ids):
    """Info → "Add Members": each person found by their Kandro ID and picked,
    Add; returns when they are in the member list, back in the chat."""
    open_info(app)
    ui = app.ui
    ui.wait(role="push button", name="Add Members").click()
    for user_id in user_ids:
        ui.wait(role="text", description="Name or Kandro ID").type(user_id, clear=True)
        ui.wait(description=f"groupMembers.found.{user_id}").click()
        ui.wait(description=f"groupMembers.row.{user_id}")
    ui.wait(role="push button", name="Add").click()
    for user_id in user_ids:
        member_row(app, user_id)
    close_info(app)


def invitation_link(app):
    """Info → "Invitation Link": the link the sheet shows, read as a person
    reads it before copying it; the sheets are closed again."""
    open_info(app)
    ui = app.ui
    ui.wait(role="push button", name="Invitation Link").click()
    field = ui.wait(description="groupInvite.link")
    until(lambda: GROUP_LINK.match(field.text or ""), f"{app.name}'s invitation link",
          describe=lambda _: repr(field.text))
    link = field.text
    ui.wait(role="push button", description="groupInvite.close").click()
    ui.wait_gone(description="groupInvite.link")
    close_info(app)
    return link


def join_by_link(app, link, title):
    """"+" → "Join by Link": `link` typed into the sheet's field as a person
    given it writes it; the sheet shows the group `title`, "Join Group";
    returns when its chat is open."""
    ui = app.ui
    app.bring_to_front()
    ui.wait(role="push button", description="chat.list.newChat").click()
    ui.wait(role="menu item", name="Join by Link").click()
    ui.wait(role="text", description=re.compile(r"^https://[^/]+/g/\u2026$")).type(link)
    ui.wait(role="label", name=title, description="joinGroup.name")
    ui.wait(role="push button", name="Join Group").click()
    person.wait_chat_open(app, title)


"""Group invitation links that travel outside the app: the desktop hands a
link to the running app (a second `kandro <link>`), which opens its join
sheet on it as a click on the link in a chat does; a link no mail program
took is copied and pasted by hand."""

import re

from harness import person
from harness import steps_group_keys as keys
from harness import steps_groups_live as groups
from harness.scenario import scenario
from harness.wait import until


@scenario(accounts=("alice", "carol", "dave"), timeout=300)
def invitation_link_opened_from_the_desktop(world):
    """Alice's encrypted group with carol: dave's desktop opens the group's
    invitation link with `kandro <link>`; his running app shows the join
    sheet with the group's name, Join opens the group's chat, and what he
    writes at once reaches alice."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)

    keys.new_encrypted_group(alice, "Picnic", ["carol"])
    link = keys.invitation_link(alice)

    dave.open_link(link)
    ui = dave.ui
    ui.wait(role="label", name="Picnic", description="joinGroup.name")
    ui.wait(role="push button", name="Join Group").click()
    person.wait_chat_open(dave, "Picnic")
    groups.wait_room_status(dave, "3 members")
    person.send_text(dave, "Hi, the link brought me")
    for app in (alice, carol):
        app.bring_to_front()
        person.open_chat(app, "Picnic")
        person.message_row(app, "Hi, the link brought me")


@scenario(accounts=("alice", "carol", "dave"), timeout=300)
def link_no_mail_program_took_is_copied_by_hand(world):
    """On a desktop without a mail program, alice's Share Link says that
    none opened the link instead of doing nothing; she copies it, dave
    pastes it into Join by Link and joins, and alice's information screen,
    open all along, counts and lists him."""
    alice = world.app("alice").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)

    keys.new_encrypted_group(alice, "Picnic", ["carol"])
    keys.open_info(alice)
    ui = alice.ui
    ui.wait(role="push button", name="Invitation Link").click()
    link = ui.wait(description="groupInvite.link")
    until(lambda: keys.GROUP_LINK.match(link.text or ""), "alice's invitation link",
          describe=lambda _: repr(link.text))
    ui.wait(role="push button", name="Share Link").click()
    ui.wait(role="label", name="No mail program opened the link. Copy it and paste it where "
            "you want to share it.")
    ui.wait(role="push button", name="Copy Link").click()
    ui.wait(role="push button", name="Copied")

    dave.bring_to_front()
    dave.ui.wait(role="push button", description="chat.list.newChat").click()
    dave.ui.wait(role="menu item", name="Join by Link").click()
    field = dave.ui.wait(role="text", description=re.compile(r"^https://[^/]+/g/\u2026$"))
    field.focus()
    field.key("ctrl+v")
    dave.ui.wait(role="label", name="Picnic", description="joinGroup.name")
    dave.ui.wait(role="push button", name="Join Group").click()
    person.wait_chat_open(dave, "Picnic")
    groups.wait_room_status(dave, "3 members")
    # Alice's information, open all along, lists him.
    ui.wait(role="push button", description="groupInvite.close").click()
    ui.wait(role="label", name="Group \u00b7 3 members")
    keys.member_row(alice, "dave")

"""Group invitation links opened from outside the app: the desktop hands a
link to the running app (a second `kandro <link>`), which opens its join
sheet on it as a click on the link in a chat does."""

from harness import person
from harness import steps_group_keys as keys
from harness import steps_groups_live as groups
from harness.scenario import scenario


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

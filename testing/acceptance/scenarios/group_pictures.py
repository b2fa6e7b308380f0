"""A group's picture chosen from a file reaches its members: the service
keeps it (sealed, for an encrypted group) and each member's app fetches it,
shows the line of the change and shows the picture as the group's."""

import glob
import os

from harness import person
from harness import steps_files_notifications as files
from harness import steps_group_keys as keys
from harness import steps_profiles as profiles
from harness import steps_groups_live as groups
from harness.scenario import scenario
from harness.wait import until


def group_pictures(app):
    """The group pictures `app` keeps on disk."""
    return glob.glob(os.path.join(app.folder, "**", "group-avatars", "**", "*.img"),
                     recursive=True)


@scenario(accounts=("alice", "carol"), timeout=300)
def group_picture_from_a_file(world):
    """Alice's encrypted group with carol: alice opens Info → Edit, "Choose
    from Gallery", picks a picture in the file dialog and saves; carol's
    chat shows "The photo changed", her app keeps alice's picture, byte for
    byte, and her chat list shows it as the group's picture."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    keys.new_encrypted_group(alice, "Lake", ["carol"])
    person.send_text(alice, "A picture for us")
    person.open_chat(carol, "Lake")
    person.message_row(carol, "A picture for us")
    before = profiles.yellow_share(world, person.chat_row(carol, "Lake"),
                                   profiles.shot_path(world, "carol-before.png"))
    world.log(f"the stripes' yellow in carol's row of the group before: {before:.3f}")
    assert before < 0.01, f"carol's row of the group shows yellow before: {before:.3f}"
    # Stripes broad enough to stay whole in a chat row's avatar.
    picture = files.striped_picture(os.path.join(alice.home, "Pictures", "lake.png"), stripe=120)
    wanted = files.sha256(picture)

    alice.bring_to_front()
    ui = alice.ui
    ui.wait(role="push button", name="Info").click()
    ui.wait(role="push button", name="Edit").click()
    ui.wait(role="push button", name="Choose from Gallery").click()
    files.choose_in_file_dialog(alice, picture, title="Choose from Gallery")
    ui.wait(role="push button", name="Save").click()
    ui.wait_gone(role="push button", name="Save")

    carol.bring_to_front()
    groups.wait_system_line(carol, "The photo changed")
    until(lambda: any(files.sha256(p) == wanted for p in group_pictures(carol)),
          "carol's app to keep alice's group picture",
          describe=lambda _: repr(group_pictures(carol)))
    shot = profiles.shot_path(world, "carol-after.png")
    seen = {}

    def striped():
        seen["share"] = profiles.yellow_share(world, person.chat_row(carol, "Lake"), shot)
        return seen["share"] > 0.03
    until(striped, "carol's chat list to show the group's striped picture",
          describe=lambda _: f"yellow share {seen.get('share')}; the screen: {shot}")
    world.log(f"the stripes' yellow in carol's row of the group after: {seen['share']:.3f}")

"""Steps of the profile scenarios: editing one's own profile and who may see
its fields, adding a peer as a contact, and reading a peer's picture and
name off the screen."""

import os
import re
import subprocess

from harness import person
from harness import steps_files_notifications as files
from harness.wait import until

# The yellow of `files.striped_picture`'s stripes: nothing else on the
# screen has it.
STRIPE_YELLOW = "#f4d35e"


def edit_own_profile(app):
    """Opens Settings → the profile row; returns when the editor is there."""
    app.bring_to_front()
    person.open_tab(app, "Settings")
    app.ui.wait(role="list item", description="settings.profile").click()
    app.ui.wait(role="text", description="Given Name")


def field_audience(app, field, audience):
    """Chooses who may see the filled profile field `field` ("Given Name",
    ...): its mark beside it ("Visible to …"), then `audience` ("Everyone",
    "My Contacts" or "Only Me")."""
    _, y, _, h = app.ui.wait(role="text", description=field).extents
    mark = until(lambda: next((b for b in app.ui.find_all(role="push button",
                                                          name=re.compile("^Visible to "))
                               if abs(b.extents[1] + b.extents[3] / 2 - (y + h / 2)) < h / 2),
                              None),
                 f"the audience mark beside {field!r} in {app.name}'s profile")
    mark.click()
    app.ui.wait(name=audience, where=lambda n: n.role.endswith("menu item")).click()
    app.ui.wait(role="push button", name=f"Visible to {audience}",
                where=lambda n: abs(n.extents[1] - mark.extents[1]) < h / 2)


def add_peer_as_contact(app):
    """In the open direct chat of someone who is no contact: "Add Contact"
    in its banner, then "Save" in the contact editor that opens with the
    peer's ID filled in."""
    app.ui.wait(role="push button", name="Add Contact").click()
    app.ui.wait(role="push button", name="Save").click()
    app.ui.wait_gone(role="push button", name="Save")
    app.ui.wait_gone(role="push button", name="Add Contact")


def open_member_card(app, group, member):
    """Opens `group`'s information from its chat and the card of `member`
    in its member list; returns when the card is up."""
    person.open_chat(app, group)
    app.ui.wait(role="push button", name="Info").click()
    app.ui.wait(description=f"groupInfo.member.{member}").click()
    app.ui.wait(role="label", name="Member")


def choose_profile_picture(app, picture):
    """Add (Edit once there is a picture) → "Choose from Gallery", `picture`
    in the file dialog, then "Choose" in the crop sheet as it opens (the
    picture centred)."""
    app.ui.wait(role="push button", name=re.compile("^(Add|Edit)$")).click()
    app.ui.wait(role="menu item", name="Choose from Gallery").click()
    files.choose_in_file_dialog(app, picture, title="Choose from Gallery")
    app.ui.wait(role="push button", name="Choose").click()
    app.ui.wait_gone(role="push button", name="Choose")


def plain_picture(path, color="#1d4ed8"):
    """A PNG of one colour (no stripes' yellow) with ImageMagick."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", "640x480", f"xc:{color}", path], check=True,
                   capture_output=True, timeout=60)
    return path


def save_profile(app):
    app.ui.wait(role="push button", name="Save").click()
    app.ui.wait_gone(role="push button", name="Save")


def yellow_share(world, node, path):
    """The share (0 … 1) of the square at the left end of `node` on the
    screen, as high as the node, whose pixels are the stripes' yellow: where a
    chat row shows its avatar. The screen goes to `path`."""
    x, y, _, h = node.extents
    world.display.screenshot(path)
    done = subprocess.run(
        ["convert", path, "-crop", f"{h}x{h}+{x}+{y}", "+repage", "-fuzz", "12%",
         "-fill", "black", "+opaque", STRIPE_YELLOW, "-fill", "white", "-opaque", STRIPE_YELLOW,
         "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
        check=True, capture_output=True, text=True, timeout=60)
    return float(done.stdout.strip())


def shot_path(world, name):
    return os.path.join(files.pictures_folder(world), name)

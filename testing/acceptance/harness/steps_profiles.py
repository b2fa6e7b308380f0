"""Steps of the profile scenarios: editing one's own profile, and reading a
peer's picture off the screen."""

import os
import subprocess

from harness import person
from harness import steps_files_notifications as files

# The yellow of `files.striped_picture`'s stripes: nothing else on the
# screen has it.
STRIPE_YELLOW = "#f4d35e"


def edit_own_profile(app):
    """Opens Settings → the profile row; returns when the editor is there."""
    app.bring_to_front()
    person.open_tab(app, "Settings")
    app.ui.wait(role="list item", description="settings.profile").click()
    app.ui.wait(role="text", description="Given Name")


def choose_profile_picture(app, picture):
    """Add → "Choose from Gallery", `picture` in the file dialog, then
    "Choose" in the crop sheet as it opens (the picture centred)."""
    app.ui.wait(role="push button", name="Add").click()
    app.ui.wait(role="menu item", name="Choose from Gallery").click()
    files.choose_in_file_dialog(app, picture, title="Choose from Gallery")
    app.ui.wait(role="push button", name="Choose").click()
    app.ui.wait_gone(role="push button", name="Choose")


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

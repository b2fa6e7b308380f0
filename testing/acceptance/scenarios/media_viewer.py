"""The media viewer as a person uses it from the media a chat has shared
and from a photo in the chat."""

import os

from harness import person
from harness import steps_files_notifications as files
from harness import steps_keyboard as keyboard
from harness import steps_shared_media as shared
from harness.scenario import scenario
from harness.wait import until

CAPTION = "The stripes"


@scenario(accounts=("alice", "bob"), timeout=300)
def shared_photo_in_the_viewer(world):
    """Bob opens alice's photo from the chat's shared media: the viewer lies
    over the settings sheet, and its Save As starts in his Pictures folder,
    where the photo lands under the name he types."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    original = files.striped_picture(os.path.join(alice.home, "Pictures", "stripes.png"))
    pictures = os.path.join(bob.home, "Pictures")
    os.makedirs(pictures, exist_ok=True)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    files.send_photo_or_video(alice, original, CAPTION)

    person.open_chat(bob, "alice")
    files.wait_picture_shown(bob, CAPTION, original)

    # From the chat's settings, its photos: the viewer opens over the sheet
    # (its controls take clicks: nothing covers them).
    shared.open_shared(bob, "alice", "Photos and Videos")
    shared.open_first_tile(bob, "Photos and Videos")

    # Save As… asks where, starting in his Pictures folder: a bare name
    # saves the photo there.
    bob.ui.wait(role="push button", name="Save As\u2026",
                description="mediaViewer.save").click()
    files.choose_in_file_dialog(bob, "kept-stripes.jpg", title="Save As")
    kept = os.path.join(pictures, "kept-stripes.jpg")
    until(lambda: os.path.isfile(kept) and os.path.getsize(kept) > 0,
          f"the photo saved at {kept}", timeout=30)
    assert files.picture_size(kept) == files.picture_size(original), \
        f"the saved photo is {files.picture_size(kept)}"

    # Closing the viewer leaves him in the list he came from.
    shared.close_viewer(bob)
    shared.shared_list(bob, "Photos and Videos").wait(role="image", description=shared.MEDIA)


@scenario(accounts=("alice", "bob"), timeout=300)
def photo_viewer_holds_the_keyboard(world):
    """Bob opens alice's photo from its bubble in the chat: the viewer takes
    the keyboard, Tab and Shift+Tab go round its own controls and never
    reach the chat behind it, and Escape closes it and gives the focus back
    to the message field that had it."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    original = files.striped_picture(os.path.join(alice.home, "Pictures", "stripes.png"))

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    files.send_photo_or_video(alice, original, CAPTION)

    person.open_chat(bob, "alice")
    files.wait_picture_shown(bob, CAPTION, original)
    field = keyboard.wait_focused(bob, lambda n: n.description == "chatDetail.messageField",
                                  "the message field")
    files.media_bubble(bob, CAPTION).click()
    bob.ui.wait(role="push button", description="mediaViewer.close")

    passed = []
    for key in ("Tab",) * 6 + ("shift+Tab",) * 6:
        node = keyboard.step(bob, key)
        assert node is not None and (node.description or "").startswith("mediaViewer."), \
            f"{key} took the focus out of the viewer to {node}"
        passed.append(node.description)
    assert len(set(passed)) > 1, f"Tab moved nowhere in the viewer: {passed}"

    keyboard.press(bob, "Escape")
    bob.ui.wait_gone(role="push button", description="mediaViewer.close")
    keyboard.wait_focused(bob, lambda n: n.acc is field.acc,
                          "the message field, which had it before the viewer")

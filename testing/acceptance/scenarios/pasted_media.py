"""A picture pasted into the message field, as a person copies one from the
media viewer and pastes it into the chat."""

import os

from harness import person
from harness import steps_files_notifications as files
from harness.scenario import scenario
from harness.wait import holds

CAPTION = "The stripes"
ANSWER = "Back to you"


def send_sheet(app):
    """The send sheet that shows the pictures about to go (the dialog around
    its caption field)."""
    sheet = app.ui.wait(role="text", description="mediaSend.caption")
    while sheet is not None and sheet.role != "dialog":
        sheet = sheet.parent
    assert sheet is not None, "the caption field is in no sheet"
    return sheet


@scenario(accounts=("alice", "bob"), timeout=300)
def pasted_photo_goes_through_the_send_sheet(world):
    """Bob copies alice's photo in the viewer and pastes it into his message
    field: the send sheet shows it first; Cancel sends nothing, Send sends
    it as a photo with his caption, which alice receives."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    original = files.striped_picture(os.path.join(alice.home, "Pictures", "stripes.png"))

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    files.send_photo_or_video(alice, original, CAPTION)

    person.open_chat(bob, "alice")
    files.wait_picture_shown(bob, CAPTION, original).click()
    bob.ui.wait(role="push button", description="mediaViewer.copy").click()
    bob.ui.wait(role="push button", description="mediaViewer.close").click()
    bob.ui.wait_gone(role="push button", description="mediaViewer.close")

    # The paste opens the send sheet with the picture; Cancel sends nothing.
    person.composer(bob).key("ctrl+v")
    send_sheet(bob).wait(role="push button", name="Cancel").click()
    bob.ui.wait_gone(role="text", description="mediaSend.caption")
    holds(lambda: len(files.media_rows(bob, CAPTION)) == 1 and len(person.message_rows(bob)) == 1,
          "nothing sent after Cancel", duration=3)

    # Pasted again and sent with a caption: a photo for alice.
    person.composer(bob).key("ctrl+v")
    files.send_media_sheet(bob, ANSWER)
    files.media_row(bob, ANSWER)
    alice.bring_to_front()
    bubble = files.media_bubble(alice, ANSWER)
    assert bubble.name == "Photo", f"alice's bubble of bob's paste reads {bubble.name!r}"

"""The share tool as the desktop starts it: a file handed to "Send with
Kandro" goes to the chat picked in its sheet."""

import os

from harness import person
from harness import steps_files_notifications as files
from harness import steps_share as share
from harness.scenario import scenario


@scenario(accounts=("alice", "bob"), timeout=300)
def picture_shared_from_the_desktop(world):
    """Alice's app runs and she has a chat with bob. She sends a picture from
    her desktop with "Send with Kandro": its "Send to" sheet lists bob, she
    picks him and the tool ends. Her chat shows the picture as sent, and
    bob's the same picture."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "A picture is coming")
    picture = files.striped_picture(os.path.join(alice.home, "Pictures", "shared.png"))

    sheet = share.open_sheet(alice, [picture])
    sheet.ui.wait(role="label", name="Send to")
    sheet.pick("bob")
    status = sheet.wait_exit()
    assert status == 0, f"the share tool ended with {status}: {sheet.proc.log_text()}"

    files.wait_picture_shown(alice, None, picture)
    person.open_chat(bob, "alice")
    files.wait_picture_shown(bob, None, picture)

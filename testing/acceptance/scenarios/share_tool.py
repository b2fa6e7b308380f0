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


@scenario(accounts=("alice", "bob"), timeout=300)
def share_that_cannot_go_is_refused_in_the_sheet(world):
    """Alice's app runs and she has a chat with bob. Two shares that could
    never go to him are refused in the "Send to" sheet itself, once she has
    picked him: a text of 15 MiB piped in by another program (longer than a
    message holds), and notes.txt, which is in truth a hard link to her app's
    chat history. Each time the sheet shows "Not shared" with the reason, Close
    ends the tool with its failure, and her chat shows nothing waiting. A
    text she writes afterwards reaches bob, and nothing of the shares came
    with it."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Two things are coming")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Two things are coming")

    long_text = os.path.join(alice.home, "long.txt")
    with open(long_text, "wb") as f:
        f.write(b"a" * (15 << 20))
    # The chat store is written in place (the keychain file is replaced at
    # each change, which would leave a link made now with an older copy).
    notes = os.path.join(alice.home, "notes.txt")
    os.link(os.path.join(alice.data_dir, "data", "kandro", "kandro.sqlite"), notes)
    for items, stdin_path, reason in (
            (["-"], long_text, "The text is too long to send: 15360 KiB, where a message holds "
                               "at most 2044 KiB. Nothing was shared."),
            ([notes], None, "notes.txt is one of Kandro's own files, so nothing was shared.")):
        sheet = share.open_sheet(alice, items, stdin_path=stdin_path)
        sheet.pick("bob")
        sheet.wait_refused(reason)
        sheet.close()
        status = sheet.wait_exit()
        assert status == 1, f"the refused share ended with {status}: {sheet.proc.log_text()}"

    alice.bring_to_front()
    person.send_text(alice, "That was all")
    person.message_row(bob, "That was all")
    bob_texts = [r.find(role="label", description=person.MESSAGE_TEXT)
                 for r in person.message_rows(bob)]
    assert [t.name if t is not None else None for t in bob_texts] == [
        "Two things are coming", "That was all"], f"bob's chat holds {bob_texts!r}"
    assert len(person.message_rows(alice)) == 2, "alice's chat shows more than her two texts"

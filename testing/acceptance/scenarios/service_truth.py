"""What people see of the service's own decisions: a message deleted for
one side or for both, a message to nobody refused, a device signed out from
another, a deleted account, a file kept across a restart of the server, a
report, a peer that went away."""

import os
import re
import time

from harness import person
from harness import steps_again as again
from harness import steps_files_notifications as files
from harness import steps_groups_live as groups
from harness import steps_messages as msg
from harness import steps_service_truth as truth
from harness.scenario import scenario
from harness.wait import holds, until


def _delete_one_for_me_one_for_everyone(alice, carol, mine, nobodys):
    """Alice deletes her message `mine` for herself and `nobodys` for
    everyone, each from its menu, in the chat open at both: the first stays
    with carol only, the second goes from both, and neither comes back while
    they look."""
    truth.delete_for_me(alice, mine)
    msg.wait_message_gone(alice, mine)
    # The delete for everyone goes after it, the same way: once it has
    # reached carol, so would have the first.
    msg.delete_for_everyone(alice, nobodys)
    msg.wait_message_gone(alice, nobodys)
    msg.wait_message_gone(carol, nobodys)
    holds(lambda: person.messages_with_text(carol, mine) == 1
          and person.messages_with_text(alice, mine) == 0
          and not any(again.shows_text(app, nobodys) for app in (alice, carol)),
          f"{mine!r} at carol only, {nobodys!r} nowhere", duration=again.LATE_S)


# carol: the people picker finds a Kandro ID of four letters or more.
@scenario(accounts=("alice", "carol"), slow=True, timeout=420)
def delete_for_me_or_everyone(world):
    """Alice deletes one message for herself and another for everyone, each
    from its menu, in her group with carol and then in her chat with her: the
    first leaves only her chat, carol still reads it; the second leaves both;
    the message before them stays with both. Neither comes back while they
    look, nor after their apps start again, nor after carol's app is
    installed again and fetches the chat afresh."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)

    groups.new_group(alice, "Plans", ["carol"])
    group_texts = ("Only mine in the group", "Nobody in the group keeps this")
    for text in group_texts:
        person.send_text(alice, text)
    person.open_chat(carol, "Plans")
    for text in group_texts:
        person.message_row(carol, text)
    alice.bring_to_front()
    _delete_one_for_me_one_for_everyone(alice, carol, *group_texts)

    alice.bring_to_front()
    person.new_chat(alice, "carol")
    for text in (KEPT, MINE, EVERYONE):
        person.send_text(alice, text)
        person.wait_mark(alice, text, "delivered")
    person.open_chat(carol, "alice")
    for text in (KEPT, MINE, EVERYONE):
        person.message_row(carol, text)
    alice.bring_to_front()
    _delete_one_for_me_one_for_everyone(alice, carol, MINE, EVERYONE)
    # "Delete for Me" removes a message from this device only: a new
    # install of alice's app may fetch it again, so hers is only restarted.
    # The message that stays shows that the chat was read again at all.
    again.after_restart(alice, "carol", [KEPT], [MINE, EVERYONE])
    for reinstall in (False, True):
        again.after_restart(carol, "alice", [KEPT, MINE], [EVERYONE], reinstall=reinstall)


KEPT = "See you at the station"
MINE = "Only mine to forget"
EVERYONE = "Nobody keeps this"


@scenario(accounts=("alice",))
def message_to_nobody_is_refused(world):
    """Alice writes to a Kandro ID that belongs to nobody: within 5 s the
    message is marked not sent, and its mark opens the reason."""
    alice = world.app("alice").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "nobody_here")
    person.send_text(alice, "Is anyone there?")
    person.wait_mark(alice, "Is anyone there?", "notSent", timeout=5)
    dialog = truth.open_not_sent(alice, "Is anyone there?")
    dialog.wait(role="label", name="The message could not be sent. Try again.")
    dialog.wait(role="push button", name="Cancel").click()
    alice.ui.wait_gone(role="dialog", name="Not Sent")
    assert person.mark_of(person.message_row(alice, "Is anyone there?")) == "notSent"


@scenario(accounts=("alice", "bob"))
def device_signed_out_from_another(world):
    """Alice signs her laptop out from Settings → Devices on her first
    device: within 5 s of her confirmation the laptop says its session
    ended and offers no composer, so what she typed there never reaches
    bob; it asks to sign in again."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    laptop = truth.second_device(world, "alice", "laptop")

    # The laptop writes to bob: it works.
    person.new_chat(laptop, "bob")
    person.send_text(laptop, "Written on the laptop")
    person.wait_mark(laptop, "Written on the laptop", "delivered")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Written on the laptop")
    # Her next words wait in its composer.
    person.type_in_composer(laptop, "Still on the laptop")

    truth.open_devices(alice)
    until(lambda: len(truth.other_device_rows(alice)) == 1,
          "alice's devices page to list her laptop")
    link = truth.sign_out_device(alice, truth.other_device_rows(alice)[0])
    alice.open_link(link)
    confirmed = time.monotonic()
    until(lambda: laptop.ui.find(role="dialog", name="Session ended") is not None
          and laptop.ui.find(role="text", description="chatDetail.messageField") is None,
          "the laptop to say its session ended, without a composer", timeout=5)
    world.log(f"the laptop signed out {time.monotonic() - confirmed:.1f} s after the link")
    truth.wait_signed_out(laptop).wait(role="push button", name="OK").click()
    laptop.ui.wait(role="push button", name="Connect")
    laptop.ui.wait(role="password text", description="Password")

    # Alice is told, and her devices page lists it no more.
    truth.wait_notice(alice, "Signed out on other devices: 1")
    truth.open_devices(alice)
    alice.ui.wait(role="label", name="No other devices")

    # Nothing more from the laptop at bob; alice's first device still
    # writes to him.
    person.open_chat(alice, "bob")
    person.send_text(alice, "Written on the desk")
    person.message_row(bob, "Written on the desk")
    assert person.messages_with_text(bob, "Still on the laptop") == 0
    assert len(person.message_rows(bob)) == 2, [r.name for r in person.message_rows(bob)]


@scenario(accounts=("alice", "bob"))
def deleted_account_seen_by_its_peer(world):
    """Alice deletes her account on her first device: bob's chat with her
    is titled "Deleted account" and says the account was deleted, under its
    title and in place of the composer, and her laptop's session has
    ended."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    laptop = truth.second_device(world, "alice", "laptop")

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "I am leaving Kandro")
    person.wait_mark(alice, "I am leaving Kandro", "delivered")
    person.open_chat(bob, "alice")
    person.message_row(bob, "I am leaving Kandro")

    truth.delete_account(alice, "alice")
    truth.wait_peer_deleted(bob)
    # Alice is no contact of his: the chat is titled as a deleted account.
    bob.ui.wait(role="label", description="chatDetail.titleText", name="Deleted account")
    # What she wrote stays with bob.
    person.message_row(bob, "I am leaving Kandro")
    truth.wait_signed_out(laptop)


@scenario(accounts=("alice", "bob"), timeout=300)
def file_kept_across_a_server_restart(world):
    """Alice sends bob a file; the server is killed and started again
    before he downloads it: his copy is hers to the byte."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    sent = files.random_file(os.path.join(alice.home, "Documents", "plans.bin"), 3 * 1024 * 1024)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "The plans, before the server goes")
    files.attach(alice, "Files")
    files.choose_in_file_dialog(alice, sent)
    files.wait_button_in_row(alice, lambda: files.file_row(alice, "plans.bin", timeout=5),
                             "Open", timeout=120)
    person.open_chat(bob, "alice")
    row_at_bob = lambda: files.file_row(bob, "plans.bin", timeout=5)  # noqa: E731
    files.wait_button_in_row(bob, row_at_bob, "Download", timeout=60)

    # Bob sees his app lose the server and find it again.
    world.server.kill()
    person.wait_connection_state(bob, "Not connected")
    world.server.start()
    person.wait_connection_state(bob, "Connected", timeout=90)
    person.open_chat(bob, "alice")
    files.wait_button_in_row(bob, row_at_bob, "Download").click()
    files.wait_button_in_row(bob, row_at_bob, "Open", timeout=120)
    downloaded = os.path.join(bob.downloads, "plans.bin")
    assert os.path.isfile(downloaded), f"nothing at {downloaded}"
    assert files.sha256(downloaded) == files.sha256(sent), "bob's copy is not alice's file"


@scenario(accounts=("alice", "bob"), slow=True)
def peer_gone_is_last_seen(world):
    """Bob's app is killed: alice's chat with him no longer says he is
    online but that he was last seen recently."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")

    bob.kill()
    killed = time.monotonic()
    # The service ends a connection that has stayed silent for 40 s.
    person.wait_peer_status(alice, "last seen recently", timeout=90)
    world.log(f"bob last seen recently {time.monotonic() - killed:.1f} s after the kill")
    holds(lambda: person.peer_status(alice) == "last seen recently",
          "alice's chat header saying bob was last seen recently", duration=2)


@scenario(accounts=("alice", "bob", "moderator"))
def report_is_accepted(world):
    """Bob reports alice's message from its menu through the report sheet,
    with a reason and a comment: the server's moderation account takes it,
    his app says so, and the moderator's app shows bob's report (its reason,
    the reported message's author and his comment) and the reported message
    forwarded from alice."""
    # The moderation account's app has been used: its keys are published.
    moderator = world.app("moderator").start(signed_in=True)
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, REPORTED)
    person.wait_mark(alice, REPORTED, "delivered")
    person.open_chat(bob, "alice")

    sheet = truth.open_report(bob, REPORTED)
    sheet.wait(role="label", name="The message goes to Kandro's moderators with your report, "
               "encrypted. They can read it.")
    sheet.wait(role="text", name="Comment (optional)").type(COMMENT)
    truth.send_report(bob, sheet, "Spam")
    sent = bob.ui.wait(role="dialog", name="Report sent", timeout=60)
    sent.wait(role="label", name="Thank you. Our moderators will look into it.")
    sent.wait(role="push button", name="Block alice")
    sent.wait(role="push button", name="Done").click()
    bob.ui.wait_gone(role="dialog", name="Report sent")
    bob.ui.wait_gone(role="dialog", name="Report")
    assert bob.ui.find(role="dialog", name="The report was not sent") is None

    # The moderator reads it in the chat with bob: the report's line and the
    # message it is about, forwarded from alice.
    person.open_chat(moderator, "bob")
    person.message_row(moderator, re.compile(
        r"^Report \(spam\): message \S+ by alice\n" + re.escape(COMMENT) + "$"), timeout=60)
    card = msg.card_texts(msg.forwarded_card(moderator, REPORTED, timeout=60))
    assert card["title"] == ["\u21aa Forwarded from alice"], card
    assert card["texts"] == [REPORTED], card


REPORTED = "Buy cheap watches here"
COMMENT = "He sends this to everyone he knows"

"""Files, photos and desktop notifications as two people use them."""

import os

from harness import person
from harness import steps_calls as calls
from harness import steps_files_notifications as files
from harness import steps_share as share
from harness import steps_group_keys as keys
from harness import steps_groups_live as groups
from harness import steps_voice as voice
from harness.scenario import scenario
from harness.wait import holds, until

BIG_FILE = "holiday-archive.bin"
BIG_SIZE = 50 * 1024 * 1024
CAPTION = "Stripes at dusk"


@scenario(accounts=("alice", "bob"), timeout=420)
def file_and_photo(world):
    """Alice sends bob a 50 MB file and a photo through the attach controls
    and the file dialog; bob downloads the file and saves the photo, which
    shows in his chat as the picture: the file on his disk is alice's to
    the byte, the photo the one her app sent."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    big = files.random_file(os.path.join(alice.home, "Documents", BIG_FILE), BIG_SIZE)
    original = files.striped_picture(os.path.join(alice.home, "Pictures", "stripes.png"))
    big_sum = files.sha256(big)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Two things for you")

    # The file: paperclip → Files → the file dialog. It goes out at once and
    # is done on her side.
    files.attach(alice, "Files")
    files.choose_in_file_dialog(alice, big)
    row_at_alice = lambda: files.file_row(alice, BIG_FILE, timeout=5)  # noqa: E731
    files.wait_button_in_row(alice, row_at_alice, "Open", timeout=180)
    info = files.file_info(row_at_alice())
    assert info.startswith("52.4 MB \u00b7 Done"), f"alice's sent file reads {info!r}"

    # The photo: paperclip → Photo or Video → the same dialog for pictures,
    # then the send sheet with a caption.
    files.send_photo_or_video(alice, original, CAPTION)

    # Bob opens the chat: the file waits for him to download it, at its size.
    person.open_chat(bob, "alice")
    person.message_row(bob, "Two things for you")
    row_at_bob = lambda: files.file_row(bob, BIG_FILE, timeout=5)  # noqa: E731
    files.wait_button_in_row(bob, row_at_bob, "Download", timeout=60)
    info = files.file_info(row_at_bob())
    assert info == "52.4 MB \u00b7 Ready", f"bob's file row reads {info!r}"
    files.wait_button_in_row(bob, row_at_bob, "Download").click()
    files.wait_button_in_row(bob, row_at_bob, "Open", timeout=180)
    info = files.file_info(row_at_bob())
    assert info.startswith("52.4 MB \u00b7 Done"), f"bob's downloaded file reads {info!r}"
    downloaded = os.path.join(bob.downloads, BIG_FILE)
    assert os.path.isfile(downloaded), f"nothing at {downloaded}: {os.listdir(bob.downloads)}"
    assert files.sha256(downloaded) == big_sum, "the file bob downloaded is not alice's"

    # The photo shows in his chat as the picture alice picked.
    bubble = files.wait_picture_shown(bob, CAPTION, original)
    assert bubble.name == "Photo", f"bob's bubble reads {bubble.name!r}"

    # Each saves the photo with "Save As…" where they like: bob has the
    # bytes alice's app sent, and it is her picture, at its size.
    bob_copy = os.path.join(bob.home, "Pictures", "from-alice.jpg")
    alice_copy = os.path.join(alice.home, "Pictures", "as-sent.jpg")
    files.save_media_as(bob, CAPTION, bob_copy)
    files.save_media_as(alice, CAPTION, alice_copy)
    assert files.sha256(bob_copy) == files.sha256(alice_copy), \
        "the photo bob saved is not the one alice's app sent"
    size = files.picture_size(bob_copy)
    assert size == files.picture_size(original), f"bob's photo is {size}, alice's was 640x480"
    difference = files.picture_difference(original, bob_copy, *size)
    world.log(f"bob's saved photo differs from the original by {difference:.4f}")
    assert difference < 0.08, f"bob's photo differs from alice's picture by {difference:.3f}"

    # One row of each, on each side.
    for app in (alice, bob):
        shown = {"file": len(files.file_rows(app, BIG_FILE)),
                 "photo": len(files.media_rows(app, CAPTION))}
        assert shown == {"file": 1, "photo": 1}, f"{app.name}'s chat shows {shown}"


@scenario(accounts=("alice", "bob"))
def notification_opens_the_chat(world):
    """Bob's app is behind another window when alice writes to him for the
    first time: his desktop shows a notification with her name and text,
    and clicking it brings his app up with her chat open; her next message
    while his app is behind again shows one too."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    # Alice's window is in front; bob's app shows its chat list, no chat open.
    alice.bring_to_front()
    files.wait_behind(bob)
    person.new_chat(alice, "bob")
    person.send_text(alice, "Hello bob")
    person.wait_mark(alice, "Hello bob", "delivered")

    # The first message of the conversation: one notification, from the
    # chat, with the text, that opens when clicked.
    first = world.notifications.wait_for(app=bob, summary="alice", body="Hello bob")
    assert (first.summary, first.body) == ("alice", "Hello bob"), first
    assert "default" in [key for key, _ in first.actions], f"no default action: {first.actions}"
    holds(lambda: len(files.notifications_of(world, bob)) == 1,
          "one notification for one message", duration=2)
    assert bob.ui.find(role="label", description="chatDetail.titleText") is None, \
        "a chat is open at bob before the click"

    # Clicking it brings bob's app up with alice's chat and her message.
    world.notifications.invoke(first, "default")
    bob.ui.wait(role="frame", states={"active"})
    person.wait_chat_open(bob, "alice")
    person.message_row(bob, "Hello bob")
    # In front with the chat open, bob has read it.
    person.wait_mark(alice, "Hello bob", "read")

    # Bob goes to his settings, then alice's window comes in front and she
    # writes and sends with the keyboard alone (the pointer rests on bob's
    # window, which has had no event since): her next message is notified
    # too, and its click brings back his chats with hers open.
    person.open_tab(bob, "Settings")
    until(lambda: files.chat_list_row(bob, "alice") is None, "bob's chat list to give way to "
          "his settings")
    alice.bring_to_front()
    files.wait_behind(bob)
    person.type_in_composer(alice, "Are you there?")
    files.send_with_keys(alice, "Are you there?")
    second = world.notifications.wait_for(app=bob, summary="alice", body="Are you there?")
    assert second.id != first.id, "the second message replaced the first notification"
    world.notifications.invoke(second, "default")
    bob.ui.wait(role="frame", states={"active"})
    person.chat_row(bob, "alice")
    person.wait_chat_open(bob, "alice")
    person.message_row(bob, "Are you there?")
    assert len(files.notifications_of(world, bob)) == 2, files.notifications_of(world, bob)


@scenario(accounts=("alice", "bob"))
def contact_card_counts_what_the_chat_shares(world):
    """bob has alice among his contacts; once she has sent him a file, her
    card in his Contacts reads one item under Files, and the row opens."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    small = files.random_file(os.path.join(alice.home, "Documents", "notes.bin"), 4096)

    bob.bring_to_front()
    person.open_tab(bob, "Contacts")
    bob.ui.wait(role="push button", name="New Contact").click()
    bob.ui.wait(role="text", description="Kandro ID").type("alice")
    bob.ui.wait(role="push button", name="Save").click()
    bob.ui.wait_gone(role="push button", name="Save")

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "A file for you")
    files.attach(alice, "Files")
    files.choose_in_file_dialog(alice, small)
    files.wait_button_in_row(alice, lambda: files.file_row(alice, "notes.bin", timeout=5), "Open")

    person.open_chat(bob, "alice")
    files.file_row(bob, "notes.bin")
    person.open_tab(bob, "Contacts")
    bob.ui.wait(role="list item", containing="alice").click()
    bob.ui.wait(name="Files, 1").click()
    bob.ui.wait(role="page tab", name="Files").wait(role="label", name="\U0001F4CE notes.bin")


# A name whose right-to-left override turns "gnp.exe" round: shown as the
# characters run it reads "holidayexe.png". The mark after it and the
# zero-width space are hidden too.
LYING_NAME = "holi\u200bday\u202egnp\u200f.exe"
SHOWN_NAME = "holidaygnp.exe"
HIDDEN = ("\u200b", "\u200e", "\u200f", "\u061c", "\u202a", "\u202b", "\u202c", "\u202d",
          "\u202e", "\u2066", "\u2067", "\u2068", "\u2069")


@scenario(accounts=("alice", "bob"), timeout=300)
def file_name_shows_its_own_extension(world):
    """Alice sends bob a file whose name carries a right-to-left override,
    so that it would read as a picture, "holidayexe.png": bob's chat, his
    chat list and alice's own chat show it by its own characters,
    "holidaygnp.exe", and the file bob downloads is named so on his disk."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "The holiday pictures")
    path = files.random_file(os.path.join(alice.home, "Documents", LYING_NAME), 4096)

    sheet = share.open_sheet(alice, [path])
    sheet.pick("bob")
    status = sheet.wait_exit()
    assert status == 0, f"the share tool ended with {status}: {sheet.proc.log_text()}"
    files.wait_button_in_row(alice, lambda: files.file_row(alice, SHOWN_NAME, timeout=5), "Open",
                             timeout=60)

    # Bob's chat list names the file as it is; so does its row in his chat.
    preview = files.FILE_LABEL + SHOWN_NAME
    person.chat_row(bob, "alice").wait(role="label", name=preview)
    person.open_chat(bob, "alice")
    row_at_bob = lambda: files.file_row(bob, SHOWN_NAME, timeout=5)  # noqa: E731
    files.wait_button_in_row(bob, row_at_bob, "Download", timeout=60).click()
    files.wait_button_in_row(bob, row_at_bob, "Open", timeout=60)
    for app in (alice, bob):
        names = [n.name for n in app.ui.find_all(role="label") if "holi" in n.name]
        hiding = [n for n in names if any(c in n for c in HIDDEN)]
        assert not hiding, f"{app.name}'s window shows hidden characters in {hiding!r}"

    # On his disk the file has the name his chat showed.
    until(lambda: SHOWN_NAME in os.listdir(bob.downloads),
          f"{SHOWN_NAME!r} among bob's downloads", timeout=30,
          describe=lambda _: repr(os.listdir(bob.downloads)))
    saved = os.path.join(bob.downloads, SHOWN_NAME)
    assert files.sha256(saved) == files.sha256(path), "the file bob saved is not alice's"


def _settings_of_chat(app):
    """Opens the settings sheet of the open chat (its title)."""
    app.ui.wait(role="label", description="chatDetail.titleText").click()


@scenario(accounts=("alice", "carol"), timeout=420)
def every_kind_of_message_is_notified(world):
    """Carol's app is behind alice's window while alice writes to her, sends
    her a photo, a file and a voice note, and writes in their group: each
    reaches carol's desktop as one notification titled with its chat that
    says what it is as her chat list would ("📷 Stripes", "📎 notes.bin",
    "🎤 Voice message", "alice: Saturday?" in the group). Clicking the
    group's opens the group, clicking the photo's opens alice's chat. Once
    carol has muted alice's chat and switched the group's notifications
    off, nothing more comes."""
    said = calls.speech(os.path.join(world.artifacts, "alice-says.wav"),
                        "Hello carol, a voice message for you.")
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    picture = files.striped_picture(os.path.join(alice.home, "Pictures", "stripes.png"))
    small = files.random_file(os.path.join(alice.home, "Documents", "notes.bin"), 4096)

    alice.bring_to_front()
    files.wait_behind(carol)
    groups.new_group(alice, "Weekend", ["carol"])
    person.new_chat(alice, "carol")
    person.send_text(alice, "Hello carol")
    expected = [("alice", "Hello carol")]
    world.notifications.wait_for(app=carol, summary="alice", body="Hello carol")

    files.send_photo_or_video(alice, picture, "Stripes")
    photo = world.notifications.wait_for(app=carol, summary="alice", body="\U0001F4F7 Stripes",
                                         timeout=60)
    expected.append(("alice", "\U0001F4F7 Stripes"))

    files.attach(alice, "Files")
    files.choose_in_file_dialog(alice, small)
    world.notifications.wait_for(app=carol, summary="alice", body="\U0001F4CE notes.bin",
                                 timeout=60)
    expected.append(("alice", "\U0001F4CE notes.bin"))

    voice.record_and_send(alice, said)
    world.notifications.wait_for(app=carol, summary="alice", body="\U0001F3A4 Voice message",
                                 timeout=60)
    expected.append(("alice", "\U0001F3A4 Voice message"))

    person.open_chat(alice, "Weekend")
    person.send_text(alice, "Saturday?")
    group = world.notifications.wait_for(app=carol, summary="Weekend", body="alice: Saturday?")
    expected.append(("Weekend", "alice: Saturday?"))

    # One notification each, saying just that: a picture's file is not
    # announced as a file of its own, and the group's making is no message.
    seen = lambda: [(n.summary, n.body) for n in files.notifications_of(world, carol)]  # noqa: E731
    holds(lambda: seen() == expected, "one notification for each message", duration=4)

    # A click opens the chat each one names.
    world.notifications.invoke(group, "default")
    carol.ui.wait(role="frame", states={"active"})
    person.wait_chat_open(carol, "Weekend")
    alice.bring_to_front()
    files.wait_behind(carol)
    world.notifications.invoke(photo, "default")
    carol.ui.wait(role="frame", states={"active"})
    person.wait_chat_open(carol, "alice")

    # Carol mutes alice's chat and switches the group's notifications off.
    _settings_of_chat(carol)
    carol.ui.wait(role="push button", name="mute").click()
    carol.ui.wait(role="push button", name="unmute")
    carol.ui.wait(role="push button", name="Close").click()
    carol.ui.wait_gone(role="push button", name="unmute")
    person.open_chat(carol, "Weekend")
    keys.open_info(carol)
    switch = carol.ui.wait(name="Notifications", states={"checked"})
    switch.click()
    until(lambda: "checked" not in switch.states, "the group's notifications to be off")
    keys.close_info(carol)

    # Alice writes in both; the messages reach carol, and nothing is notified.
    alice.bring_to_front()
    files.wait_behind(carol)
    person.send_text(alice, "Sunday then")
    person.open_chat(alice, "carol")
    person.send_text(alice, "psst")
    person.wait_mark(alice, "psst", "delivered")
    person.message_row(carol, "Sunday then")
    holds(lambda: seen() == expected, "no notification of a muted chat", duration=3)

"""Groups as their members live in them, each in their own app: who types
shows at the others, and a rename reaches every member at once with its
line in the chat."""

import os
import time

from harness import person
from harness import steps_chat_list as chats
from harness import steps_files_notifications as files
from harness import steps_group_keys as keys
from harness import steps_groups_live as groups
from harness import steps_messages as msg
from harness.scenario import scenario
from harness.wait import until

TYPING = "dave is typing\u2026"


@scenario(accounts=("alice", "carol", "dave"), timeout=300)
def group_of_three_types_and_renames(world):
    """Alice makes a group with carol and dave: dave's typing shows in the
    header at alice and carol, and alice's rename reaches both with its
    system line within 5 seconds."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)

    groups.new_group(alice, "Trip", ["carol", "dave"])
    groups.wait_room_status(alice, "3 members")
    for app in (carol, dave):
        person.open_chat(app, "Trip")
        groups.wait_room_status(app, "3 members")

    # Dave starts writing: the others read that he types, he does not.
    person.type_in_composer(dave, "Shall we")
    for app in (alice, carol):
        app.bring_to_front()
        groups.wait_room_status(app, TYPING)
    assert groups.room_status(dave) == "3 members", groups.room_status(dave)
    person.press_send(dave, "Shall we")
    for app in (alice, carol):
        app.bring_to_front()
        person.message_row(app, "Shall we")

    # Alice renames the group: the new name and its line reach everyone
    # within 5 seconds of her saving it.
    groups.rename(alice, "Road trip")
    saved = time.monotonic()
    line = "The name is now \u201cRoad trip\u201d"
    for app in (alice, carol, dave):
        app.bring_to_front()
        left = max(0.5, 5 - (time.monotonic() - saved))
        person.wait_chat_open(app, "Road trip", timeout=left)
        groups.wait_system_line(app, line, timeout=max(0.5, 5 - (time.monotonic() - saved)))
    for app in (alice, carol, dave):
        groups.wait_room_status(app, "3 members")


@scenario(accounts=("alice", "carol", "dave"), timeout=300)
def channel_counts_change_live(world):
    """Alice's channel post with a poll of several answers: carol's reaction
    and the votes of carol and dave change the counts at the owner and at
    the other subscriber while the channel stays open."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)

    groups.new_channel(alice, "News", ["carol", "dave"])
    groups.wait_room_status(alice, "3 subscribers")
    groups.publish_poll(alice, "Lunch on Friday", "Where?", ["Pizza", "Soup"], several=True)
    for app in (carol, dave):
        groups.open_channel(app, "News")
        groups.poll_option(app, "Pizza")
        groups.wait_room_status(app, "3 subscribers")

    # Carol likes the post: the chip shows at alice and dave.
    msg.react(carol, "Lunch on Friday", "\U0001F44D")
    for app in (alice, dave):
        msg.wait_reactions(app, "Lunch on Friday", {"\U0001F44D": 1})

    # Carol picks both answers: each counts her once; alice sees it at once.
    groups.vote(carol, "Pizza")
    groups.wait_poll(carol, {"Pizza": "100%", "Soup": "0%"}, "Votes: 1")
    groups.vote(carol, "Soup")
    for app in (carol, alice):
        app.bring_to_front()
        groups.wait_poll(app, {"Pizza": "50%", "Soup": "50%"}, "Votes: 2")
    # Dave votes for pizza: the counts change at all three without anyone
    # reopening the channel.
    groups.vote(dave, "Pizza")
    for app in (dave, carol, alice):
        app.bring_to_front()
        groups.wait_poll(app, {"Pizza": "67%", "Soup": "33%"}, "Votes: 3")


def _garden_read_by_two(world, post):
    """Alice's channel "Garden" with carol and dave, who open it once her
    post of text alone `post` is in it."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)
    groups.new_channel(alice, "Garden", ["carol", "dave"])
    groups.wait_room_status(alice, "3 subscribers")
    groups.publish_text(alice, post)
    for app in (carol, dave):
        groups.open_channel(app, "Garden")
        person.message_row(app, post)
    return alice, carol, dave


@scenario(accounts=("alice", "carol", "dave"), timeout=300)
def channel_text_post_reactions(world):
    """Alice's post of text alone (no poll, no picture): carol's reaction
    shows under it at alice and at dave, and carol taking it back clears it
    at all three."""
    alice, carol, dave = _garden_read_by_two(world, "Tomatoes are ripe")

    msg.react(carol, "Tomatoes are ripe", "\U0001F44D")
    for app in (carol, alice, dave):
        app.bring_to_front()
        msg.wait_reactions(app, "Tomatoes are ripe", {"\U0001F44D": 1})

    msg.react(carol, "Tomatoes are ripe", "\U0001F44D")
    for app in (carol, alice, dave):
        app.bring_to_front()
        msg.wait_reactions(app, "Tomatoes are ripe", {})


@scenario(accounts=("alice", "carol", "dave"), timeout=300)
def channel_post_edited_then_deleted(world):
    """Alice edits her channel's post of text alone while carol and dave
    read the channel: both read the new words, marked edited; then she
    deletes it for everyone and it goes from both."""
    alice, carol, dave = _garden_read_by_two(world, "Beans on Friday")

    alice.bring_to_front()
    msg.edit(alice, "Beans on Friday", "Beans on Saturday")
    for app in (alice, carol, dave):
        app.bring_to_front()
        row = person.message_row(app, "Beans on Saturday")
        until(lambda: (msg.time_of(row) or "").startswith("edited "),
              f"{app.name}'s post to be marked edited", describe=lambda _: msg.time_of(row))

    alice.bring_to_front()
    msg.delete_for_everyone(alice, "Beans on Saturday")
    for app in (alice, carol, dave):
        app.bring_to_front()
        until(lambda: app.ui.find(role="list item", description=person.MESSAGE_ROW,
                                  where=lambda n: n.find(role="label", name="Beans on Saturday")
                                  is not None) is None,
              f"the post to go from {app.name}'s channel")


@scenario(accounts=("alice", "carol", "dave"), timeout=300)
def member_leaves_from_the_chat_list(world):
    """Carol leaves alice's group from her chat list's row menu: the group
    goes from her list, and alice and dave count two members and read that
    she left."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)

    groups.new_group(alice, "Trip", ["carol", "dave"])
    for app in (alice, dave):
        person.open_chat(app, "Trip")
        groups.wait_room_status(app, "3 members")

    chats.row_menu(carol, "Trip").wait(role="menu item", name="Leave").click()
    alert = carol.ui.wait(role="dialog", name="Leave Group")
    alert.wait(role="push button", name="Leave").click()
    carol.ui.wait_gone(role="list item",
                       where=lambda n: n.find(role="label", name="Trip") is not None)
    assert carol.ui.find(role="label", name="Groups are not available in this version.") is None
    for app in (alice, dave):
        app.bring_to_front()
        groups.wait_room_status(app, "2 members")
        groups.wait_system_line(app, "carol left")


def _chat_background(world, app, name):
    """A picture of the strip of the open chat just above its message
    field, where no message stands in a new chat: its background."""
    field = person.composer(app)
    x, y, w, _ = field.extents
    screen = os.path.join(files.pictures_folder(world), f"{name}-screen.png")
    world.display.screenshot(screen)
    return files.crop(screen, (x, y - 160, w, 120),
                      os.path.join(files.pictures_folder(world), f"{name}.png"))


@scenario(accounts=("alice", "carol"))
def group_wallpaper_shows_behind_its_chat(world):
    """alice picks the "Ink" wallpaper in her group's information: once she
    closes it, the group's chat shows it behind the messages at once, and
    the next time she opens the chat too."""
    alice = world.app("alice").start(signed_in=True)
    groups.new_group(alice, "Trip", ["carol"])
    plain = _chat_background(world, alice, "plain")

    keys.open_info(alice)
    alice.ui.wait(role="push button", name="Wallpaper").click()
    alice.ui.wait(role="list item", name="Ink").click()
    until(lambda: "selected" in alice.ui.find(role="list item", name="Ink").states,
          "Ink to read as chosen")
    alice.ui.wait(role="push button", description="groupInfo.wallpaper.close").click()
    alice.ui.wait_gone(role="list item", name="Ink")
    keys.close_info(alice)
    until(lambda: files.picture_difference(plain, _chat_background(world, alice, "ink"), 64, 16)
          > 0.05, "the group's chat to show its wallpaper")

    # Another chat, then the group again: the wallpaper stays the group's.
    person.new_chat(alice, "carol")
    assert files.picture_difference(plain, _chat_background(world, alice, "direct"), 64, 16) < 0.02, \
        "the chat with carol shows the group's wallpaper"
    person.open_chat(alice, "Trip")
    until(lambda: files.picture_difference(plain, _chat_background(world, alice, "again"), 64, 16)
          > 0.05, "the group's chat to show its wallpaper when opened again")

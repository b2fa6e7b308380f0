"""Every main screen and sheet as a screen reader user meets it."""

import re

from harness import person
from harness import steps_audit as audit
from harness import steps_calls as calls
from harness import steps_group_keys as group_keys
from harness import steps_named_controls as named
from harness.scenario import scenario
from harness.wait import until


@scenario(accounts=("alice", "bob", "carl"))
def every_screen_read_by_name(world):
    """alice walks the chat list, a chat, its settings, New Chat, a group's
    info, the Calls tab, a call's window (hers calling, bob's ringing, both
    in the call), Contacts, the settings pages and the connect panel: every
    control she can use has a name in words, and no password can be read."""
    # The group's member has signed in once, so that alice finds him.
    world.app("carl").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice = world.app("alice").start(signed_in=True)
    alice.bring_to_front()
    ui = alice.ui
    ui.wait(role="label", name="No chats yet")
    audit.check(alice, "the empty chat list")

    named.new_chat(alice, "bob")
    person.send_text(alice, "Hello bob")
    person.wait_mark(alice, "Hello bob", "sent")
    audit.check(alice, "a chat")

    person.open_tab(alice, "Calls")
    ui.wait(role="label", name="No calls yet")
    audit.check(alice, "the empty Calls tab")
    person.open_chat(alice, "bob")
    person.wait_peer_status(alice, "online")
    calls.place(alice, "audio")
    calls.wait_ringing(bob)
    audit.check(alice, "the call window, calling")
    audit.check(bob, "the call window, ringing")
    calls.answer(bob)
    for app in (alice, bob):
        calls.wait_in_call(app)
        audit.check(app, f"{app.name}'s call window, in the call")
    calls.hang_up(alice)
    until(lambda: not calls.in_call(bob), "the call to end at bob")
    person.open_tab(alice, "Calls")
    ui.wait(role="text", name="Search")
    ui.wait(role="list item", name=re.compile(r"^bob, "))
    audit.check(alice, "the Calls tab")
    person.open_chat(alice, "bob")
    person.wait_chat_open(alice, "bob").click()
    ui.wait(role="dialog")
    audit.check(alice, "the chat's settings")
    ui.wait(role="dialog").wait(role="push button", name="Close").click()
    ui.wait_gone(role="dialog")

    ui.wait(role="push button", name="New Chat").click()
    ui.wait(role="menu item", name="New Chat").click()
    ui.wait(role="text", name="Kandro ID")
    audit.check(alice, "New Chat")
    ui.wait(role="push button", name="Cancel").click()

    group_keys.new_encrypted_group(alice, "Walkers", ["carl"])
    group_keys.open_info(alice)
    audit.check(alice, "the group's info")
    group_keys.close_info(alice)

    for tab in ("Contacts", "Settings"):
        person.open_tab(alice, tab)
        audit.check(alice, f"the {tab} tab")
    for page in ("Devices", "Appearance", "Reactions", "Privacy", "Chat Backup", "Data and Storage",
                 "Sounds", "Voice to Text", "Microphone and Camera", "Language"):
        person.open_settings_row(alice, page)
        back = ui.wait(role="push button", name="Back")
        audit.check(alice, f"the {page} page")
        back.click()
    person.open_settings_row(alice, "Connect")
    audit.check(alice, "the connect panel")


# What a screen reader reads of the composer's field and its send button.
MESSAGE_FIELD = "Message"
SEND = re.compile(r"^Send with ")


@scenario(accounts=("alice", "bob"))
def no_id_is_read_aloud(world):
    """alice's app runs as it runs for her, giving its controls no ids for
    the harness: she goes by the names a screen reader reads through the
    chat list, New Chat, a chat with a message of hers, its settings, a
    call's window, the Calls, Contacts and Settings tabs and every settings
    page, and a screen reader finds nothing there named or described by an
    identifier."""
    bob = world.app("bob").start(signed_in=True)
    alice = world.app("alice").start(signed_in=True, ids=False)
    alice.bring_to_front()
    ui = alice.ui
    ui.wait(role="label", name="No chats yet")
    audit.check(alice, "the empty chat list")

    ui.wait(role="push button", name="New Chat").click()
    ui.wait(role="menu item", name="New Chat").click()
    ui.wait(role="text", name="Kandro ID").type("bob")
    audit.check(alice, "New Chat")
    ui.wait(role="push button", name="Create").click()
    ui.wait(role="text", name=MESSAGE_FIELD).type("Hello bob")
    ui.wait(role="push button", name=SEND).click()
    ui.wait(role="label", name="Hello bob")
    ui.wait(role="label", name=re.compile(r"^(Sent|Delivered|Read)$"))
    audit.check(alice, "a chat")

    # The chat header's title, read as a button: it opens the chat's settings.
    ui.wait(role="push button", name="bob").click()
    sheet = ui.wait(role="dialog")
    audit.check(alice, "the chat's settings")
    sheet.wait(role="push button", name="audio").click()
    calls.wait_ringing(bob)
    window = calls.call_window(alice)
    audit.check(alice, "the call window, calling")
    calls.answer(bob)
    window.wait(role="label", name="Voice call in progress")
    audit.check(alice, "the call window, in the call")
    window.wait(role="push button", name="End Call").click()
    until(lambda: not calls.in_call(bob), "the call to end at bob")

    for tab in ("Calls", "Contacts", "Settings"):
        alice.bring_to_front()
        ui.wait(role="push button", name=tab).click()
        audit.check(alice, f"the {tab} tab")
    for page in ("Devices", "Appearance", "Reactions", "Privacy", "Chat Backup", "Data and Storage",
                 "Sounds", "Voice to Text", "Microphone and Camera", "Language"):
        ui.wait(role="list item", containing=page).find(role="label", name=page).click()
        back = ui.wait(role="push button", name="Back")
        audit.check(alice, f"the {page} page")
        back.click()
    ui.wait(role="list item", containing="Connect").find(role="label", name="Connect").click()
    ui.wait(role="push button", name="Logout")
    audit.check(alice, "the connect panel")


@scenario(accounts=("alice", "bob"))
def rows_scrolled_under_the_header_are_not_found_there(world):
    """Bob writes alice twenty lines; she opens the chat at its end, where the
    earlier rows have gone up out of sight behind the chat's header. What a
    screen reader finds under the pointer at the header's title is the
    title, not a row hidden behind it: she clicks it and the chat's settings
    open."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    bob.bring_to_front()
    person.new_chat(bob, "alice")
    for n in range(1, 21):
        person.send_text(bob, f"Line {n} of a long talk")
    alice.bring_to_front()
    person.open_chat(alice, "bob")
    person.message_row(alice, "Line 20 of a long talk")
    # Bob is no contact of hers: she puts the offer to add him off, and the
    # list goes up to the header.
    alice.ui.wait(role="push button", name="Later").click()
    alice.ui.wait_gone(role="push button", name="Later")
    title = person.wait_chat_open(alice, "bob")
    _, top, _, height = title.settled_extents()
    middle = top + height // 2

    def behind_the_title(row):
        _, y, _, h = row.extents
        return y <= middle < y + h

    assert any(behind_the_title(r) for r in person.message_rows(alice)), \
        "no row lies behind the header: the click would prove nothing"
    title.click()
    alice.ui.wait(role="dialog")

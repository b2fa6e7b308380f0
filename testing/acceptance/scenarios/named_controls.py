"""A chat used by the names a screen reader reads, in a window at its
smallest size: the chat list's rows and plus button, the format bar with
what does not fit in its "More formatting" menu, the delivery state of a sent
message, and the about card."""

import re

from harness import person
from harness import steps_named_controls as named
from harness.scenario import scenario
from harness.wait import until

SMALLEST = (760, 480)
FORWARDED = re.compile("Forwarded from")


def _bar_keeps_clear_of_the_emoji_button(app):
    """Every format bar button on screen stands inside the message field's
    box, left of the emoji button, apart from the others."""
    field = person.composer(app)
    box_x, _, box_w, _ = field.parent.extents
    emoji_x = app.ui.wait(role="push button", name="Emoji").extents[0]
    assert box_x + box_w <= emoji_x, f"the field's box {field.parent.extents} reaches under the emoji button at {emoji_x}"
    shown = sorted(named.format_bar(app).values(), key=lambda n: n.extents[0])
    right = box_x
    for button in shown:
        x, _, w, _ = button.extents
        assert x >= right, f"{button.name!r} at {button.extents} overlaps the button before it"
        assert x + w <= box_x + box_w, f"{button.name!r} at {button.extents} reaches past the field's box"
        right = x + w
    return {b.name for b in shown}


@scenario(accounts=("alice", "bob"))
def a_chat_by_the_names_a_screen_reader_reads(world):
    """alice, her window at its smallest, starts a chat with bob from the button
    read "New Chat"; the format bar keeps clear of the emoji button and offers
    the rest in "More formatting", where she strikes her words through; her
    message reads "Delivered", then "Read" once bob opened the chat from the row
    read "alice, 1 unread, Hello bob". No row has a forwarded line."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    alice.bring_to_front()
    named.resize(alice, *SMALLEST)
    named.new_chat(alice, "bob")

    # The bar's buttons that fit stand in the row, the others in the menu:
    # each one can be reached, none sits over the emoji button.
    in_row = _bar_keeps_clear_of_the_emoji_button(alice)
    assert named.MORE_FORMATTING in in_row, f"no {named.MORE_FORMATTING!r} at the smallest window: {in_row}"
    menu = named.open_more_formatting(alice)
    in_menu = {n.name for n in menu.find_all(role="menu item")}
    named.close_menu(alice)
    assert set(named.FORMAT_BUTTONS) == (in_row | in_menu) - {named.MORE_FORMATTING}, (in_row, in_menu)
    assert not in_row & in_menu, f"in the row and in the menu: {in_row & in_menu}"
    assert "Link" in in_menu, in_menu

    # She strikes her words through from the menu; it then reads the kind as on.
    person.type_in_composer(alice, "Hello bob")
    person.composer(alice).key("ctrl+a")
    named.choose_formatting(alice, "Strikethrough")
    item = named.open_more_formatting(alice).wait(role="menu item", name="Strikethrough")
    until(lambda: "checked" in item.states, "Strikethrough to read as on for her words")
    named.close_menu(alice)
    person.press_send(alice, "Hello bob")

    # Her message reads how far it got; bob's app runs behind.
    named.wait_mark_read_as(alice, "Hello bob", "Delivered")
    row = person.message_row(alice, "Hello bob")
    assert row.find(role="label", name=FORWARDED, showing=None) is None, \
        "a message that was not forwarded carries a forwarded line"

    # Bob hears his chat list's row as one line and opens the chat from it.
    named.open_chat(bob, "alice, 1 unread, Hello bob")
    incoming = person.message_row(bob, "Hello bob")
    assert named.mark_read_as(incoming) is None, "an incoming message reads a delivery state"
    assert incoming.find(role="label", name=FORWARDED, showing=None) is None
    named.wait_mark_read_as(alice, "Hello bob", "Read")
    named.chat_row(bob, "alice, Hello bob")


@scenario(accounts=("alice",))
def the_about_card_in_the_middle_of_the_window(world):
    """alice opens About from the app's menu with her window at its usual
    size and at its smallest: the card stands whole in the middle of the room
    under the menu bar, and its Close button closes it."""
    alice = world.app("alice").start(signed_in=True)
    alice.bring_to_front()
    # At the size the window opened with, then at its smallest.
    for size in (None, SMALLEST):
        if size is not None:
            named.resize(alice, *size)
        frame = alice.ui.find(role="frame")
        fx, fy, fw, fh = frame.extents
        menu_bar = alice.ui.wait(role="menu bar", name="Kandro")
        menu_bar.click()
        alice.ui.wait(role="menu item", name="About").click()
        card = alice.ui.wait(role="dialog", containing="Licence Agreement")
        x, y, w, h = card.settled_extents()
        top = fy + menu_bar.extents[3]
        above, below = y - top, fy + fh - (y + h)
        left, right = x - fx, fx + fw - (x + w)
        assert above >= 0 and below >= 0, f"the card {card.extents} reaches out of the window {frame.extents}"
        assert abs(above - below) <= 1 and abs(left - right) <= 1, \
            f"the card {card.extents} is off-centre in {frame.extents}: {above} above, {below} below, {left} left, {right} right"
        close = card.wait(role="push button", name="Close")
        cx, cy, cw, ch = close.extents
        assert cy + ch <= y + h, f"Close {close.extents} lies below the card {card.extents}"
        close.click()
        alice.ui.wait_gone(role="dialog", containing="Licence Agreement")

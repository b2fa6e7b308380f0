"""What a person does with one message of an open chat, through its menu
(a secondary click on the message), and what they read around it: the
quote it answers, its reactions, its edited mark, a forwarded card.

    from harness import steps_messages as msg
    msg.quote_reply(bob, "Lunch at noon?", "Yes")
    msg.wait_quote(alice, "Yes", "You", "Lunch at noon?")
    msg.edit(alice, "Lunch at noon?", "Lunch at one?")
    msg.react(bob, "Lunch at one?", "👍")
    msg.wait_reactions(alice, "Lunch at one?", {"👍": 1})
    msg.delete_for_everyone(alice, "Lunch at one?")
"""

import os
import re
import subprocess

from . import person
from . import steps_files_notifications as files
from .wait import DEFAULT_TIMEOUT, until

QUOTE_BAR_LINE = re.compile(r"^chatDetail\.quote\.line\.")


def text_of(row):
    """The message text node of a row (its words as a screen reader reads
    them, hidden spoilers masked)."""
    return row.find(role="label", description=person.MESSAGE_TEXT)


def open_menu(app, text):
    """Opens the menu of the message `text` with a secondary click on its
    words; returns the menu."""
    app.bring_to_front()
    text_of(person.message_row(app, text)).click(button=3)
    return app.ui.wait(role="popup menu")


def choose(app, text, item):
    """Chooses `item` ("Quote", "Edit", "Forward", "Delete", ...) from the
    menu of the message `text`."""
    open_menu(app, text).wait(role="menu item", name=item).click()
    app.ui.wait_gone(role="popup menu")


def react(app, text, emoji):
    """Reacts to the message `text` with `emoji` from its menu's palette."""
    open_menu(app, text).wait(role="push button", name=emoji).click()
    app.ui.wait_gone(role="popup menu")


def quote_reply(app, text, reply):
    """Answers the message `text` with a quote of it: Quote from its menu,
    then `reply` typed and sent. Returns the reply's row."""
    choose(app, text, "Quote")
    # The quote waits above the composer ("sender: words") until the reply
    # goes.
    app.ui.wait(role="label", description=QUOTE_BAR_LINE,
                name=re.compile(": " + re.escape(text) + "$"))
    return person.send_text(app, reply)


def edit(app, text, new_text):
    """Edit from the menu of the message `text`: its words replaced by
    `new_text` in the edit sheet, saved."""
    choose(app, text, "Edit")
    sheet = app.ui.wait(role="dialog", containing="Edit Message")
    field = sheet.wait(role="text", description="richEditor.text")
    until(lambda: field.text == text, f"the edit sheet to hold {text!r}",
          describe=lambda _: repr(field.text))
    field.type(new_text, clear=True)
    until(lambda: field.text == new_text, f"the edit sheet to hold {new_text!r}",
          describe=lambda _: repr(field.text))
    sheet.wait(role="push button", name="Save").click()
    app.ui.wait_gone(role="dialog", containing="Edit Message")


def delete_for_everyone(app, text):
    """Delete from the menu of the message `text`, confirmed "Delete for
    Everyone"."""
    choose(app, text, "Delete")
    dialog = app.ui.wait(role="dialog", name=re.compile(r"^Delete "))
    dialog.wait(role="push button", name="Delete for Everyone").click()
    app.ui.wait_gone(role="dialog", name=re.compile(r"^Delete "))


def forward_to_id(app, text, kandro_id):
    """Forward from the menu of the message `text`: the Kandro ID typed in
    the forward sheet, "Send to This ID"."""
    choose(app, text, "Forward")
    sheet = app.ui.wait(role="dialog", containing="Forward Message")
    field = sheet.wait(role="text", description="Kandro ID")
    field.type(kandro_id)
    until(lambda: field.text == kandro_id, f"the forward sheet to hold {kandro_id!r}",
          describe=lambda _: repr(field.text))
    sheet.wait(role="push button", name="Send to This ID").click()
    app.ui.wait_gone(role="dialog", containing="Forward Message")


# --- formatting in the composer ------------------------------------------------


def select_in_composer(app, start, length):
    """Selects `length` characters of the composer from `start`, with the
    keyboard."""
    person.composer(app).key("ctrl+Home", *["Right"] * start, *["shift+Right"] * length)


def format_in_composer(app, start, length, button):
    """Selects a stretch of the composer's text and presses a button of its
    format bar ("Bold", "Spoiler", ...)."""
    select_in_composer(app, start, length)
    app.ui.wait(role="push button", name=button).click()


def link_in_composer(app, start, length, address):
    """Makes a stretch of the composer's text a link to `address`: Link on
    the format bar, the address typed in its field, Return."""
    format_in_composer(app, start, length, "Link")
    field = app.ui.wait(role="text", description="Link")
    field.type(address, clear=True)
    field.key("Return")
    app.ui.wait_gone(role="text", description="Link")


def reveal_spoilers(app, masked, text):
    """Taps the message that reads `masked` while its spoilers are hidden;
    returns its row once it reads `text`."""
    text_of(person.message_row(app, masked)).click()
    return app.ui.wait(role="list item", description=person.MESSAGE_ROW,
                       where=lambda n: n.find(role="label", description="message.text",
                                              name=text) is not None)


# --- what a person reads -------------------------------------------------------


def quote_of(row):
    """The quote a row shows above its words: (sender, text), or None."""
    sender = row.find(role="label", description="quote.sender")
    words = row.find(role="label", description="quote.text")
    if sender is None or words is None:
        return None
    return sender.name, words.name


def wait_quote(app, text, sender, quoted, timeout=DEFAULT_TIMEOUT):
    """Waits until the message `text` shows a quote of `quoted` by
    `sender` ("You" for the reader's own)."""
    return until(lambda: quote_of(person.message_row(app, text, timeout=5)) == (sender, quoted),
                 f"{app.name}'s {text!r} to quote {sender}: {quoted!r}", timeout=timeout,
                 describe=lambda _: repr(quote_of(person.message_row(app, text, timeout=1))))


def time_of(row):
    """The time line of a row ("edited " and the time once edited)."""
    label = row.find(role="label", description="message.time")
    return label.name if label is not None else None


def reactions_of(row):
    """The reaction chips under a row: {emoji: count}."""
    out = {}
    for chip in row.find_all(role="push button", description=re.compile(r"^reactionChip\.")):
        emoji, _, count = chip.name.rpartition(" ")
        out[emoji] = int(count)
    return out


def wait_reactions(app, text, reactions, timeout=DEFAULT_TIMEOUT):
    """Waits until the chips under the message `text` are `reactions`
    ({emoji: count})."""
    return until(lambda: reactions_of(person.message_row(app, text, timeout=5)) == reactions,
                 f"{app.name}'s {text!r} to show the reactions {reactions}", timeout=timeout,
                 describe=lambda _: repr(reactions_of(person.message_row(app, text, timeout=1))))


def wait_message_gone(app, text, timeout=DEFAULT_TIMEOUT):
    """Waits until no row of the open chat shows the message `text`."""
    until(lambda: person.messages_with_text(app, text) == 0,
          f"{text!r} to leave {app.name}'s chat", timeout=timeout)


def forwarded_card(app, text, timeout=DEFAULT_TIMEOUT):
    """The open chat's row that shows a card of forwarded messages, one of
    them reading `text` (a str or a regex)."""
    return app.ui.wait(role="list item", description=person.MESSAGE_ROW, timeout=timeout,
                       where=lambda n: n.find(role="label", description="forwardBatch.title")
                       is not None and n.find(role="label", description=person.MESSAGE_TEXT,
                                              name=text) is not None)


def card_texts(card):
    """What a forwarded card shows: its title, the author names, the
    message texts, the first times and the footer."""
    def names(description):
        return [n.name for n in card.find_all(role="label", description=description)]
    return {"title": names("forwardBatch.title"), "names": names("forwardBatch.name"),
            "texts": names(person.MESSAGE_TEXT), "times": names("forwardBatch.time"),
            "footer": names("forwardBatch.footer")}


# --- how a message's words are drawn --------------------------------------------


def text_pixels(app, node, name):
    """The pixels (rows × columns × RGB, 0-255) of the words of `node` as the
    screen shows them; the picture goes to the scenario's pictures as
    `name`.png."""
    import numpy as np
    folder = files.pictures_folder(app.world)
    screen = os.path.join(folder, f"{name}-screen.png")
    app.world.display.screenshot(screen)
    x, y, w, h = node.settled_extents()
    shown = files.crop(screen, (x, y, w, h), os.path.join(folder, f"{name}.png"))
    raw = subprocess.run(["convert", shown, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True, timeout=60).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(h, w, 3).astype(int)


def _linked(pixels):
    """Where the words are drawn in the accent colour of links (blue)."""
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    return (b > r + 60) & (b > g + 30)


def link_spot(pixels):
    """The middle (x, y) of the words drawn as a link, within the pixels;
    None when no word is."""
    import numpy as np
    ys, xs = np.nonzero(_linked(pixels))
    if len(xs) < 10:
        return None
    return int(np.median(xs)), int(np.median(ys))


def stroke_widths(pixels):
    """The words of the first line, left to right, each as the mean width in
    pixels of its dark strokes (bold ones are wider); linked words are left
    out."""
    import numpy as np
    luminance = pixels.mean(axis=2)
    ink = (luminance < 110) & ~_linked(pixels)
    rows = np.nonzero(ink.any(axis=1))[0]
    if len(rows) == 0:
        return []
    # The first line: the rows of ink down to the first blank row.
    top = rows[0]
    bottom = top
    while bottom + 1 < ink.shape[0] and ink[bottom + 1].any():
        bottom += 1
    line = ink[top:bottom + 1]
    columns = line.any(axis=0)
    words, start, gap = [], None, 0
    for x, inked in enumerate(list(columns) + [False] * 4):
        if inked:
            if start is None:
                start = x
            gap = 0
        elif start is not None:
            gap += 1
            # A word ends at a gap wider than between its letters.
            if gap >= 4:
                words.append((start, x - gap + 1))
                start, gap = None, 0
    widths = []
    for a, b in words:
        runs = []
        for row in line[:, a:b]:
            run = 0
            for inked in list(row) + [False]:
                if inked:
                    run += 1
                elif run:
                    runs.append(run)
                    run = 0
        widths.append(sum(runs) / len(runs) if runs else 0.0)
    return widths

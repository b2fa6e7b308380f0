"""Steps of delivery and verification: the order of a chat's messages as a
person reads them, and the key checks of a one-to-one chat (the chat menu's
Verify with its six pieces, and its Safety Code with the sixty digits).

    from harness import person, steps_delivery as delivery
    delivery.message_texts(bob)                 # ["one", "two", "three"], top to bottom
    delivery.open_chat_menu_item(alice, "Verify")
    delivery.wait_pieces(alice)                 # ["red king", ...] in reading order
    delivery.safety_digits(alice)               # "0123...", the 60 digits
"""

import re

from . import person
from .wait import DEFAULT_TIMEOUT, until

# --- the messages of the open chat ---------------------------------------------


def _reading_order(nodes):
    """Nodes sorted as a person reads them: top to bottom, left to right."""
    placed = [(n.extents, n) for n in nodes]
    return [n for (x, y, _w, _h), n in sorted(placed, key=lambda p: (p[0][1], p[0][0]))]


def message_texts(app):
    """The texts of the open chat's messages on screen, top to bottom."""
    texts = []
    for row in _reading_order(person.message_rows(app)):
        label = row.find(role="label", description=person.MESSAGE_TEXT)
        if label is not None:
            texts.append(label.name)
    return texts


def wait_message_texts(app, texts, timeout=DEFAULT_TIMEOUT):
    """Waits until the open chat shows exactly `texts` (a list), in that
    order, top to bottom: each once, none more."""
    texts = list(texts)
    return until(lambda: message_texts(app) == texts,
                 f"{app.name}'s chat to show {texts} in this order", timeout=timeout,
                 describe=lambda _: repr(message_texts(app)))


def marks(app, texts):
    """The delivery marks of the messages `texts` in the open chat."""
    return [person.mark_of(person.message_row(app, t, timeout=5)) for t in texts]


def wait_marks(app, texts, mark, timeout=DEFAULT_TIMEOUT):
    """Waits until every message of `texts` shows the delivery mark `mark`."""
    return until(lambda: all(m == mark for m in marks(app, texts)),
                 f"the mark {mark!r} on {texts} in {app.name}'s chat", timeout=timeout,
                 describe=lambda _: repr(marks(app, texts)))


# --- the chat menu ---------------------------------------------------------------


def open_chat_menu_item(app, item):
    """Opens the one-to-one chat's menu (the "Chat Menu" button of its
    header) and picks `item` ("Verify", "Safety Code")."""
    app.ui.wait(role="push button", name="Chat Menu").click()
    app.ui.wait(role="menu item", name=item).click()
    app.ui.wait_gone(role="menu item", name=item)


# --- verification ----------------------------------------------------------------

COLOURS = ("red", "orange", "yellow", "green", "blue", "purple", "pink", "grey")
PIECES = ("king", "queen", "rook", "bishop", "knight", "pawn")
SPOKEN_PIECE = re.compile(rf"^({'|'.join(COLOURS)}) ({'|'.join(PIECES)})$")


def verify_sheet(app, containing, timeout=DEFAULT_TIMEOUT):
    """The verification sheet while it shows the text `containing` (its
    heading: "Compare the Pieces", "Verifying Encryption")."""
    return app.ui.wait(role="dialog", containing=containing, timeout=timeout,
                       where=lambda d: d.find(role="label", name=containing) is not None)


def pieces(sheet):
    """The pieces a sheet shows, by their spoken names ("red king"), in
    reading order."""
    return [n.name for n in _reading_order(sheet.find_all(role="image", name=SPOKEN_PIECE))]


def wait_pieces(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the sheet asks to compare the pieces and shows six of
    them; returns their spoken names in reading order."""
    sheet = verify_sheet(app, "Compare the Pieces", timeout=timeout)
    return until(lambda: len(pieces(sheet)) == 6 and pieces(sheet),
                 f"six pieces on {app.name}'s verification sheet",
                 describe=lambda _: repr(pieces(sheet)))


def verified_seal(app):
    """The verified seal beside the open chat's title, or None."""
    return app.ui.find(role="label", name="Verified", description="chatDetail.verified")


# --- the safety code -------------------------------------------------------------

DIGIT_GROUP = re.compile(r"^\d{5}$")


def safety_sheet(app, timeout=DEFAULT_TIMEOUT):
    return app.ui.wait(role="dialog", timeout=timeout,
                       where=lambda d: d.find(role="label", name="Safety Code") is not None)


def safety_digits(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the safety-code sheet shows its twelve groups of five
    digits; returns them as one text, in reading order."""
    sheet = safety_sheet(app, timeout=timeout)

    def groups():
        return [n.name for n in _reading_order(sheet.find_all(role="label", name=DIGIT_GROUP))]
    found = until(lambda: len(groups()) == 12 and groups(),
                  f"the twelve digit groups of {app.name}'s safety code", timeout=timeout,
                  describe=lambda _: repr(groups()))
    return "".join(found)

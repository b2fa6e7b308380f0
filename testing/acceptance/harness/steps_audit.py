"""What a screen reader finds wrong on a screen: a control a person uses
that has no name, a name (or, in an app that gives the harness no ids, a
description) that is an identifier rather than words, and a password field
whose text can be read.

    from harness import steps_audit as audit
    audit.check(alice, "the chat list")
"""

import re

# The roles of the controls a person acts on. ("page tab" is left out: Qt
# 6.4 gives it to every Quick page, which holds a screen rather than being a
# control.)
ACTIONABLE = ("push button", "toggle button", "check box", "radio button", "text",
              "password text", "entry", "combo box", "slider", "spin button", "menu item",
              "list item", "link")

# "chatDetail.send", "newChat.kandroId.field", "tab.calls": dotted words
# without spaces, the form of the app's own identifiers.
IDENTIFIER = re.compile(r"^[a-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+$")

# What a password field may show: nothing, or its dots.
_MASK = set("\u2022\u25cf*")


def _part_of_a_combo_box(node):
    """The text inside a combo box, which Qt 6.4 shows as a child of its own;
    the combo box carries the name."""
    parent = node.acc.parent
    return node.role == "text" and parent is not None and parent.getRoleName() == "combo box"


def problems(app):
    """Every fault of the showing controls of `app`, as lines."""
    found = []
    for node in app.ui.find_all():
        try:
            role, name, text = node.role, node.name or "", None
            if role == "password text":
                text = node.text
        except Exception:  # noqa: BLE001 - a node that went away meanwhile
            continue
        if role == "password text":
            # Qt 6.4 never gives a password field its name on the bus; what
            # a screen reader reads of it is its description.
            name = name or node.description
        if role in ACTIONABLE and not name.strip() and not _part_of_a_combo_box(node):
            found.append(f"{role} without a name at {node.extents}")
        if IDENTIFIER.match(name):
            found.append(f"{role} named by an identifier: {name!r}")
        # An app started for the harness gives its ids as descriptions on
        # purpose; one started without gives a screen reader only words.
        if not app.ids and IDENTIFIER.match(node.description or ""):
            found.append(f"{role} {name!r} described by an identifier: {node.description!r}")
        if text and not set(text) <= _MASK:
            found.append(f"a password field whose text can be read: {name!r}")
    return found


def check(app, where):
    """Fails with every fault found on the screen `where` shows."""
    app.world.log(f"audit: {where}")
    found = problems(app)
    assert not found, f"{where}: " + "; ".join(found)

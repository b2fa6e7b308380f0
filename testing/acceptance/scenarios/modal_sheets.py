"""Sheets, dialogs and popups over the main window hold the keyboard, as a
person using the keyboard alone (or a screen reader) meets them: the focus
goes in when one opens and stays there, nothing behind can be reached, and
closing it gives the focus back to what opened it. The terms gate is one of
them: nothing leaves before the terms are accepted."""

from harness import person
from harness import steps_chat_list as chats
from harness import steps_keyboard as keyboard
from harness.scenario import scenario
from harness.wait import holds

PLUS = "chat.list.newChat"


def terms_gate(app, timeout=60):
    """The Terms of Use sheet, once it is up."""
    return app.ui.wait(role="dialog", timeout=timeout,
                       where=lambda n: n.find(role="label", name="Terms of Use") is not None)


def is_plus(node):
    return node.role == "push button" and node.description == PLUS


def open_new_chat(app):
    """With "+" focused: Space opens its menu, Down and Return choose New
    Chat. Returns the sheet's Kandro ID field."""
    keyboard.press(app, "space")
    app.ui.wait(role="menu item", name="New Chat")
    keyboard.press(app, "Down", "Return")
    return app.ui.wait(role="text", description="Kandro ID")


def new_chat(app, kandro_id):
    """With "+" focused: New Chat, the Kandro ID typed, Return; returns when
    the chat is open."""
    open_new_chat(app)
    keyboard.type_text(app, kandro_id)
    keyboard.press(app, "Return")
    person.wait_chat_open(app, kandro_id)


def focus_behind(app, node):
    """What an accessibility client does to reach a control: it asks for the
    focus on it (its SetFocus action, else the component's grabFocus)."""
    if "SetFocus" in node.actions:
        node.do_action("SetFocus")
    else:
        node.acc.queryComponent().grabFocus()


@scenario(accounts=("alice", "bob"))
def terms_gate_holds_the_keyboard(world):
    """A fresh account's Terms of Use sheet is up: alice, at the keyboard
    alone, tries the way of the report ("+" with Tab and Space, New Chat,
    bob's id, Return, a message, Return and Ctrl+Return) and an
    accessibility client's focus on "+"; the focus never leaves the sheet
    and nothing reaches bob or waits for him at the server. She then
    accepts the terms with the keyboard, and her next message reaches him."""
    bob = world.app("bob").start(signed_in=True)
    # His keys are on the server; he is away while alice tries.
    bob.quit()

    alice = world.app("alice").start(signed_in=True, first_run=False)
    gate = terms_gate(alice)
    alice.bring_to_front()
    left = []

    def note(node):
        if not keyboard.inside(node, gate):
            left.append(node)

    # Tab until "+" has the focus, as the report did.
    plus = None
    for _ in range(8):
        node = keyboard.step(alice, "Tab")
        note(node)
        if node is not None and is_plus(node):
            plus = node
            break
    if plus is not None:
        new_chat(alice, "bob")
        keyboard.type_text(alice, "Before the terms")
        keyboard.press(alice, "Return")
        keyboard.type_text(alice, "Before the terms again")
        keyboard.press(alice, "ctrl+Return")
        note(keyboard.focused(alice))

    # Nothing left: bob, back, finds no chat from alice, neither from her
    # app nor stored for him at the server.
    bob.start()
    person.wait_connection_state(bob, "Connected")
    person.open_tab(bob, "Chats")
    holds(lambda: bob.ui.find(role="list item", where=lambda n: not person.MESSAGE_ROW.match(
        n.description) and n.find(role="label", name="alice") is not None) is None,
        "no chat from alice in bob's list", duration=6)
    assert not left, f"the keyboard focus left the Terms of Use sheet for {left}"
    assert plus is None, "Tab reached \"+\" behind the Terms of Use sheet"

    # An accessibility client asks for the focus on "+" behind the sheet.
    focus_behind(alice, alice.ui.wait(role="push button", description=PLUS, showing=None))
    holds(lambda: keyboard.inside(keyboard.focused(alice), gate),
          "the focus in the Terms of Use sheet after a focus request for \"+\"", duration=2)

    # Accept by keyboard: Tab to Accept, Space; the sheet goes.
    accept = keyboard.tab_to(alice, lambda n: n.role == "push button" and n.name == "Accept",
                             within=gate)
    assert accept is not None, "Tab never reached Accept in the Terms of Use sheet"
    keyboard.press(alice, "space")
    alice.ui.wait_gone(role="dialog", where=lambda n: n.find(role="label",
                                                             name="Terms of Use") is not None)
    world.terms_accepted.add("alice")
    # The encryption notice of a first start comes next; its OK by keyboard.
    notice = alice.ui.wait(role="dialog", name="Encryption Is On")
    keyboard.wait_focused(alice, lambda n: keyboard.inside(n, notice), "the encryption notice")
    ok = keyboard.tab_to(alice, lambda n: n.name == "OK", within=notice)
    assert ok is not None, "Tab never reached OK in the encryption notice"
    keyboard.press(alice, "space")
    alice.ui.wait_gone(role="dialog", name="Encryption Is On")

    # Now the way of the report sends.
    assert keyboard.tab_to(alice, is_plus) is not None, "Tab never reached \"+\""
    new_chat(alice, "bob")
    keyboard.type_text(alice, "After the terms")
    # The send key the composer names ("Send with Ctrl+Enter").
    keyboard.press(alice, "ctrl+Return")
    person.message_row(alice, "After the terms")
    person.open_chat(bob, "alice")
    person.message_row(bob, "After the terms")
    assert person.messages_with_text(bob, "Before the terms") == 0


@scenario(accounts=("alice", "bob"), slow=True)
def sheets_hold_the_keyboard(world):
    """alice, at the keyboard, opens New Chat from "+": the focus is in the
    sheet and stays there through Tab and Shift+Tab and a focus request
    for a control behind it; Escape closes it and the focus is on "+"
    again. The peek of her chat with bob, opened from its row's menu, holds
    the focus the same way, and Escape gives it back to the message field
    that had it."""
    alice = world.app("alice").start(signed_in=True)
    world.app("bob").start(signed_in=True)
    alice.bring_to_front()

    # New Chat by keyboard from "+", which gets the focus as a screen
    # reader gives it.
    plus = alice.ui.wait(role="push button", description=PLUS)
    plus.focus()
    field = open_new_chat(alice)
    sheet = alice.ui.wait(role="dialog", where=lambda n: keyboard.inside(field, n))
    keyboard.wait_focused(alice, lambda n: keyboard.inside(n, sheet), "the New Chat sheet")
    passed = keyboard.holds_focus(alice, sheet)
    assert len(set(passed)) > 1, f"Tab moved nowhere in the New Chat sheet: {passed}"
    focus_behind(alice, alice.ui.wait(role="text", description="Search"))
    holds(lambda: keyboard.inside(keyboard.focused(alice), sheet),
          "the focus in the New Chat sheet after a focus request for the search field",
          duration=2)
    keyboard.press(alice, "Escape")
    alice.ui.wait_gone(role="text", description="Kandro ID")
    keyboard.wait_focused(alice, is_plus, "\"+\", which opened the sheet")

    # The peek of her chat with bob, from the row's menu.
    person.new_chat(alice, "bob")
    person.send_text(alice, "Hello bob")
    before = keyboard.wait_focused(alice, lambda n: n.description == "chatDetail.messageField",
                                   "the message field")
    chats.open_peek(alice, "bob")
    close = alice.ui.wait(role="push button", description="chatPeek.close")
    peek = alice.ui.wait(role="dialog", where=lambda n: keyboard.inside(close, n))
    keyboard.wait_focused(alice, lambda n: keyboard.inside(n, peek), "the peek")
    keyboard.holds_focus(alice, peek)
    focus_behind(alice, plus)
    holds(lambda: keyboard.inside(keyboard.focused(alice), peek),
          "the focus in the peek after a focus request for \"+\"", duration=2)
    keyboard.press(alice, "Escape")
    alice.ui.wait_gone(role="push button", description="chatPeek.close")
    keyboard.wait_focused(alice, lambda n: n.acc is before.acc,
                          "the message field, which had it before the peek")

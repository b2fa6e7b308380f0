"""The app at the keyboard alone, with no pointer event at all: signing in,
the first prompts, a new chat and its first message, the tabs, the lists
and a sheet closed with Escape, each reached with Tab, Shift+Tab and the
arrows in the order a person reads the window."""

from harness import person
from harness import steps_keyboard as keyboard
from harness.scenario import scenario

PLUS = "chat.list.newChat"


def is_plus(node):
    return node.role == "push button" and node.description == PLUS


def is_tab(title):
    return lambda n: n.role == "push button" and n.description == f"tab.{title.lower()}"


def reach(app, probe, what, key="Tab", limit=30):
    """Tab (or `key`) until the focus is on what passes `probe`."""
    node = keyboard.tab_to(app, probe, key=key, limit=limit)
    assert node is not None, f"{key} never reached {what}; the focus is on {keyboard.focused(app)}"
    return node


def answer(app, dialog, button):
    """The dialog holds the focus; Tab to `button` in it and Space."""
    keyboard.wait_focused(app, lambda n: keyboard.inside(n, dialog), f"the dialog {dialog}")
    reach(app, lambda n: n.role == "push button" and n.name == button,
          f"{button!r} in {dialog}", limit=12)
    keyboard.press(app, "space")


def pass_first_prompts(app):
    """The Terms of Use and the encryption notice of a first sign-in, in
    whichever order they come, each answered with the keyboard. The terms
    open with the keyboard on their Accept, so Space alone accepts."""
    ui = app.ui
    ui.wait(role="dialog", name="Terms of Use", timeout=60)
    keyboard.wait_focused(app, lambda n: n.role == "push button" and n.name == "Accept",
                          "Accept of the terms")
    keyboard.press(app, "space")
    ui.wait_gone(role="dialog", where=lambda n: n.find(role="label",
                                                       name="Terms of Use") is not None)
    app.world.terms_accepted.add(app.name)
    notice = ui.wait(role="dialog", name="Encryption Is On")
    answer(app, notice, "OK")
    ui.wait_gone(role="dialog", name="Encryption Is On")


def open_new_chat(app):
    """With "+" focused: Space opens its menu, Down and Return choose New
    Chat. Returns the sheet's Kandro ID field once the sheet has the focus."""
    keyboard.press(app, "space")
    app.ui.wait(role="menu item", name="New Chat")
    keyboard.press(app, "Down", "Return")
    field = app.ui.wait(role="text", description="Kandro ID")
    keyboard.wait_focused(app, lambda n: n.acc is field.acc, "the Kandro ID field")
    return field


@scenario(accounts=("alice", "bob"))
def keyboard_alone_from_sign_in_to_a_message(world):
    """alice, at the keyboard alone, signs in with her password, accepts the
    terms and closes the encryption notice, opens New Chat from "+", writes
    bob and sends with the send key the composer names; she opens Settings
    from the tab bar and comes back to Chats, where her chat with bob is a
    row the arrows reach and Return opens; New Chat opened again closes with
    Escape and gives the focus back to "+". No step moves the pointer."""
    bob = world.app("bob").start(signed_in=True)
    alice = world.app("alice")
    alice.use_local_server()
    alice.start()
    alice.ui.wait(role="text", description="Username")
    alice.bring_to_front()

    with keyboard.keys_only(world):
        reach(alice, lambda n: n.role == "text" and n.description == "Username",
              "the Username field")
        keyboard.type_text(alice, "alice")
        reach(alice, lambda n: n.role == "password text", "the Password field")
        keyboard.type_text(alice, world.password("alice"))
        keyboard.press(alice, "Return")
        pass_first_prompts(alice)

        # New Chat from "+", bob's id, Return: the chat opens with the
        # focus in its message field.
        reach(alice, is_plus, "\"+\"")
        open_new_chat(alice)
        keyboard.type_text(alice, "bob")
        keyboard.press(alice, "Return")
        person.wait_chat_open(alice, "bob")
        keyboard.wait_focused(alice, lambda n: n.description == "chatDetail.messageField",
                              "the message field of the new chat")
        keyboard.type_text(alice, "Typed at the keyboard")
        # The send key the composer names ("Send with Ctrl+Enter").
        keyboard.press(alice, "ctrl+Return")
        person.message_row(alice, "Typed at the keyboard")

        # Tab leaves the message field and goes on through the window to
        # the tab bar; Return on Settings shows the settings hub.
        reach(alice, is_tab("Settings"), "the Settings tab")
        keyboard.press(alice, "Return")
        alice.ui.wait(role="list item", containing="Connect")
        # Back along the bar to Chats: the chat list again, the chat still
        # open beside it.
        reach(alice, is_tab("Chats"), "the Chats tab", key="shift+Tab", limit=4)
        keyboard.press(alice, "Return")
        alice.ui.wait(role="push button", description=PLUS)
        person.message_row(alice, "Typed at the keyboard")

        # The row of the chat with bob, reached going back from the tab
        # bar, opens with Return.
        row = reach(alice, lambda n: n.role == "list item" and
                    (n.description or "").startswith("chat.list.row."), "a chat row",
                    key="shift+Tab", limit=6)
        assert row.find(role="label", name="bob") is not None or "bob" in (row.name or ""), \
            f"the row reached is {row}"
        keyboard.press(alice, "Return")
        person.wait_chat_open(alice, "bob")

        # New Chat again, closed with Escape: the focus is on "+" again.
        reach(alice, is_plus, "\"+\"", key="shift+Tab", limit=6)
        open_new_chat(alice)
        keyboard.press(alice, "Escape")
        alice.ui.wait_gone(role="text", description="Kandro ID")
        keyboard.wait_focused(alice, is_plus, "\"+\", which opened the sheet")

    person.open_chat(bob, "alice")
    person.message_row(bob, "Typed at the keyboard")

"""What a person does with a chat of the chat list without opening it: the
peek from its row's menu (a secondary click on the row).

    from harness import steps_chat_list as chats
    peek = chats.open_peek(bob, "alice")
    peek.wait(role="label", name="Are you there?")
    chats.close_peek(bob)
"""

from . import person


def row_menu(app, title):
    """Opens the menu of the chat `title` with a secondary click on its row;
    returns the menu."""
    app.bring_to_front()
    person.open_tab(app, "Chats")
    person.chat_row(app, title).click(button=3)
    return app.ui.wait(role="popup menu")


def open_peek(app, title):
    """Chooses "Preview" from the row menu of the chat `title`; returns the
    peek once its Close button is there."""
    row_menu(app, title).wait(role="menu item", name="Preview").click()
    app.ui.wait_gone(role="popup menu")
    app.ui.wait(role="push button", name="Close", description="chatPeek.close")
    return app.ui


def close_peek(app):
    app.ui.wait(role="push button", name="Close", description="chatPeek.close").click()
    app.ui.wait_gone(role="push button", description="chatPeek.close")

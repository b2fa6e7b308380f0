"""Steps of a person's devices: a second app signed in to the same account
(another computer of theirs), its link code copied and given to the working
app, and what the new device shows until it holds the account's keys.

    from harness import steps_devices as devices
    laptop = devices.another_device(world, "alice-laptop", "alice").start()
    devices.copy_link_code(laptop)
    devices.link_from(alice)        # Settings, Devices, the code pasted, Give Keys
    devices.wait_linked(laptop)
    # or, with no other device to link from:
    devices.make_new_keys(laptop, world.password("alice"))
    devices.verify_each_other(alice, bob)   # their chat open on both sides
"""

import re

from . import person
from . import steps_delivery as delivery
from .app import App
from .wait import DEFAULT_TIMEOUT, until
from .world import MAX_APPS


class AnotherDevice(App):
    """An app of `user` under its own name (its own data folder, its own
    place on the screen): another computer of the same person."""

    def __init__(self, world, name, slot, user):
        super().__init__(world, name, slot)
        self.user = user

    def start(self, signed_in=True, **kwargs):
        """Starts signed in as its user (a session stored ahead, as for any
        app), without the first-start prompts: a device that waits for its
        keys shows its link code first."""
        if signed_in:
            self.sign_in_ahead(self.user)
        return super().start(signed_in=False, **kwargs)


def hello_both_ways(alice, bob):
    """alice opens a chat with bob and writes "Hello bob"; bob, in his chat
    with her, reads it and answers "Hi alice", which she reads."""
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Hello bob")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Hello bob")
    person.send_text(bob, "Hi alice")
    person.message_row(alice, "Hi alice")


def another_device(world, name, user):
    """A new app `name` of the world for `user` (not started)."""
    if name in world.apps:
        raise AssertionError(f"{name} is in the world already")
    if len(world.apps) >= MAX_APPS:
        raise AssertionError(f"a world holds at most {MAX_APPS} apps")
    app = AnotherDevice(world, name, len(world.apps), user)
    world.apps[name] = app
    return app


def link_code_shown(app, timeout=DEFAULT_TIMEOUT):
    """The new device's "Copy Code" button, once its link code shows."""
    return app.ui.wait(role="push button", name="Copy Code", timeout=timeout)


def copy_link_code(app, timeout=DEFAULT_TIMEOUT):
    """Clicks "Copy Code" on the new device's link screen."""
    app.bring_to_front()
    link_code_shown(app, timeout).click()


def link_from(app, timeout=DEFAULT_TIMEOUT):
    """On the working app: Settings, Devices, "Link a Device", the copied
    code pasted, "Link", "Give Keys", and "OK" once the app says the new
    device can read and send."""
    app.bring_to_front()
    person.open_settings_row(app, "Devices")
    app.ui.wait(role="list item", name="Link a Device", timeout=timeout).click()
    field = app.ui.wait(role="text", name="Paste the code from the new device", timeout=timeout)
    field.focus()
    field.key("ctrl+v")
    until(lambda: len(field.text or "") > 20, f"the code pasted into {app.name}'s field")
    app.ui.wait(role="push button", name="Link", timeout=timeout).click()
    app.ui.wait(role="push button", name="Give Keys", timeout=timeout).click()
    app.ui.wait(role="label", name="The new device can now read and send encrypted messages.",
                timeout=timeout)
    app.ui.wait(role="push button", name="OK", timeout=timeout).click()


def wait_linked(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the new device has left its link screen for its chats."""
    app.ui.wait_gone(role="push button", name="Copy Code", timeout=timeout)
    return app.ui.wait(role="push button", description="chat.list.newChat", timeout=timeout)


# The connection error the app shows under a link code when an encryption
# operation failed.
NO_SERVER = "Couldn't reach the server \u2014 check your connection and try again"


def make_new_keys(app, password, timeout=DEFAULT_TIMEOUT):
    """On a device that waits for its keys: "I Have No Other Device", the
    account password typed into the confirmation, "Make New Keys"."""
    app.bring_to_front()
    app.ui.wait(role="push button", name="I Have No Other Device", timeout=timeout).click()
    dialog = app.ui.wait(role="dialog", name="Make New Keys?", timeout=timeout)
    # A password field is not named to the accessibility bus; its
    # placeholder, "Password", is its description.
    dialog.wait(role="password text", description="Password", timeout=timeout).type(password)
    dialog.wait(role="push button", name="Make New Keys", timeout=timeout).click()


def verify_each_other(a, b, timeout=DEFAULT_TIMEOUT):
    """`a` asks from the chat menu of their open chat, `b` (whose chat with
    `a` is open) agrees, both say the six pieces match; returns when both
    chats carry the verified seal."""
    a.bring_to_front()
    delivery.open_chat_menu_item(a, "Verify")
    b.bring_to_front()
    b.ui.wait(role="dialog", name="Verify Encryption?", timeout=timeout) \
        .wait(role="push button", name="Verify").click()
    shown = {app.name: delivery.wait_pieces(app, timeout=timeout) for app in (a, b)}
    assert shown[a.name] == shown[b.name], f"the pieces differ: {shown}"
    for app in (a, b):
        app.bring_to_front()
        delivery.verify_sheet(app, "Compare the Pieces", timeout=timeout).wait(
            role="push button", name="They Match").click()
    for app in (a, b):
        done = app.ui.wait(role="dialog", name="Encryption Verified", timeout=timeout)
        done.wait(role="push button", name="Done").click()
        app.ui.wait_gone(role="dialog", name="Encryption Verified")
        until(lambda x=app: delivery.verified_seal(x) is not None,
              f"the verified seal in {app.name}'s chat header", timeout=timeout)


def create_recovery_phrase(app, password, timeout=DEFAULT_TIMEOUT):
    """Settings, Privacy, the chat backup's offer to create a recovery
    phrase: the password, "Create Recovery Phrase", the eight words read off
    the screen, "Not Now" to the question of a CSV file that follows them,
    "I've saved my recovery phrase", "Done", the words typed back, "Check
    Words". Returns the words."""
    app.bring_to_front()
    person.open_settings_row(app, "Privacy")
    app.ui.wait(name="Create a recovery phrase to back up your chats", timeout=timeout).click()
    app.ui.wait(role="password text", timeout=timeout).type(password)
    app.ui.wait(role="push button", name="Create Recovery Phrase", timeout=timeout).click()
    numbered = re.compile(r"^([1-8])\. (\S+)$")
    labels = until(lambda: len(app.ui.find_all(role="label", name=numbered)) == 8 and
                   app.ui.find_all(role="label", name=numbered),
                   f"the eight words on {app.name}'s screen", timeout=timeout)
    words = [w for _, w in sorted(numbered.match(n.name).groups() for n in labels)]
    # The question comes shortly after the words and sits over them until it
    # is answered: a click elsewhere in the meantime only dismisses it.
    question = app.ui.wait(role="dialog", name="Download as a CSV File?", timeout=timeout)
    question.wait(role="push button", name="Not Now").click()
    app.ui.wait_gone(role="dialog", name="Download as a CSV File?", timeout=timeout)
    saved = app.ui.wait(role="check box", name="I've saved my recovery phrase")
    saved.click()
    until(lambda: "checked" in saved.states, f"the box ticked on {app.name}'s screen",
          timeout=timeout)
    app.ui.wait(role="push button", name="Done").click()
    # The phrase field hides what is typed; its placeholder is its description.
    app.ui.wait(role="password text", description="8 words", timeout=timeout) \
        .type(" ".join(words))
    app.ui.wait(role="push button", name="Check Words", timeout=timeout).click()
    app.ui.wait_gone(role="push button", name="Check Words", timeout=timeout)
    return words


def restore_with_phrase(app, words, timeout=DEFAULT_TIMEOUT):
    """On a device that waits for its keys: "Get My Chats Back with the
    Recovery Phrase", the eight words, "Restore"."""
    app.bring_to_front()
    app.ui.wait(role="push button", name="Get My Chats Back with the Recovery Phrase",
                timeout=timeout).click()
    # Here the words show as they are typed; the placeholder is again the
    # field's description.
    app.ui.wait(role="text", description="8 words", timeout=timeout).type(" ".join(words))
    app.ui.wait(role="push button", name="Restore", timeout=timeout).click()


def wait_backup_on(app, timeout=DEFAULT_TIMEOUT):
    """Settings, Privacy: waits until the "Chat Backup" switch is on and the
    offer to create a recovery phrase is gone (what a restored device
    shows)."""
    app.bring_to_front()
    person.open_settings_row(app, "Privacy")
    switch = app.ui.wait(role="check box", name="Chat Backup", timeout=timeout)
    until(lambda: "checked" in switch.states, f"the chat backup on in {app.name}'s settings",
          timeout=timeout)
    app.ui.wait_gone(name="Create a recovery phrase to back up your chats", timeout=timeout)

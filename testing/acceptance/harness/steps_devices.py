"""Steps of a person's devices: a second app signed in to the same account
(another computer of theirs), its link code copied and given to the working
app, and what the new device shows until it holds the account's keys.

    from harness import steps_devices as devices
    laptop = devices.another_device(world, "alice-laptop", "alice").start()
    devices.copy_link_code(laptop)
    devices.link_from(alice)        # Settings, Devices, the code pasted, Give Keys
    devices.wait_linked(laptop)
"""

from . import person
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

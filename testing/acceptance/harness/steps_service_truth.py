"""Steps of a person meeting what the service decides: a message deleted on
one side or both, a message the service refuses, a device signed out from
another, an account deleted, a report.

    from harness import steps_service_truth as truth
    truth.delete_for_me(alice, "See you")
    truth.open_not_sent(alice, "Hello?")       # the dialog of the red mark
"""

import re

from . import person
from . import steps_credentials as credentials
from . import steps_messages as msg
from .wait import DEFAULT_TIMEOUT, until

DELETE_DIALOG = re.compile(r"^Delete ")


def delete_for(app, text, scope):
    """Delete from the menu of the message `text`, confirmed with `scope`
    ("Delete for Me", "Delete for Everyone")."""
    msg.choose(app, text, "Delete")
    dialog = app.ui.wait(role="dialog", name=DELETE_DIALOG)
    dialog.wait(role="push button", name=scope).click()
    app.ui.wait_gone(role="dialog", name=DELETE_DIALOG)


def delete_for_me(app, text):
    delete_for(app, text, "Delete for Me")


def open_not_sent(app, text):
    """Clicks the red mark of the message `text` (not sent) and returns the
    "Not Sent" dialog it opens."""
    app.bring_to_front()
    row = person.message_row(app, text)
    row.wait(role="label", description="deliveryMark.notSent").click()
    return app.ui.wait(role="dialog", name="Not Sent")


def dialog_words(dialog):
    """The labels a dialog shows, as a screen reader reads them."""
    return [n.name for n in dialog.find_all(role="label") if n.name]


def wait_words(app, text, timeout=DEFAULT_TIMEOUT):
    """Waits until a showing label of the app reads `text` (a str or a
    regex) and returns it."""
    return app.ui.wait(role="label", name=text, timeout=timeout)


def no_longer(predicate, what, timeout=DEFAULT_TIMEOUT):
    return until(lambda: not predicate(), what, timeout=timeout)


# --- a second device of the same account ----------------------------------------


def second_device(world, user, name):
    """Starts the app `name` as another device of `user` (an account whose
    first device has accepted the terms in this world) and links it from
    that device, as a person does: the new device's code copied, pasted in
    Settings → Devices → Link a Device of the first, the keys given. Returns
    the new app once it shows its chat list, and the first device's chats
    are shown again."""
    first = world.apps[user]
    device = world.app(name)
    device.sign_in_ahead(user)
    # The account accepted the terms on its first device.
    world.terms_accepted.add(name)
    device.start()
    # Its window is clicked as soon as it shows, while it still connects.
    device.bring_to_front()
    ask = device.ui.wait(role="page tab", name="Link This Device", timeout=60)
    ask.wait(role="push button", name="Copy Code", timeout=60).click()

    person.open_settings_row(first, "Devices")
    first.ui.wait(role="list item", name="Link a Device").click()
    field = first.ui.wait(role="text", description="Paste the code from the new device")
    field.key("ctrl+v")
    until(lambda: field.text != "", f"{first.name}'s link field to hold the pasted code")
    first.ui.wait(role="push button", name="Link").click()
    first.ui.wait(role="push button", name="Give Keys", timeout=60).click()
    first.ui.wait(role="push button", name="OK", timeout=60).click()

    device.ui.wait_gone(role="page tab", name="Link This Device", timeout=60)
    device.pass_first_run_prompts()
    person.open_tab(first, "Chats")
    first.ui.wait(role="push button", description="chat.list.newChat")
    return device


def open_devices(app):
    """Settings → Devices, loaded afresh (from the hub, as a person comes
    back to it)."""
    app.bring_to_front()
    if app.ui.find(role="page tab", name="Devices") is not None:
        app.ui.wait(role="push button", name="Back").click()
        app.ui.wait_gone(role="page tab", name="Devices")
    person.open_settings_row(app, "Devices")
    return app.ui.wait(role="page tab", name="Devices")


def other_device_rows(app):
    """The rows under "Other Devices" of the devices page (each read as its
    device and when it was active)."""
    page = app.ui.wait(role="page tab", name="Devices")
    return page.find_all(role="list item",
                         where=lambda n: (n.description or "").startswith("devices.session."))


def sign_out_device(app, row):
    """Signs the other device of `row` out from the devices page: its row,
    "Sign Out", then "Confirm by Email"; returns the mail's confirmation
    link, which signs it out once opened."""
    mails = len(app.world.server.mails())
    row.click()
    app.ui.wait(role="push button", name="Sign Out").click()
    confirm = app.ui.wait(role="dialog", name="Confirm It's You")
    confirm.wait(role="push button", name="Confirm by Email").click()
    app.ui.wait_gone(role="dialog", name="Confirm It's You")
    sent = app.ui.wait(role="dialog", name="Devices")
    sent.wait(role="label", name="We sent a confirmation link to your account's email. Open it "
              "on this device to finish.")
    sent.wait(role="push button", name="OK").click()
    app.ui.wait_gone(role="dialog", name="Devices")
    return credentials.mailed_link(app, f"{app.name}@localhost", mails)


def wait_notice(app, text, timeout=DEFAULT_TIMEOUT):
    """Waits for the app's notice (an alert titled "Kandro") reading
    `text` and closes it with OK."""
    notice = app.ui.wait(role="dialog", name="Kandro", timeout=timeout)
    words = dialog_words(notice)
    assert text in words, f"{app.name}'s notice reads {words}"
    notice.wait(role="push button", name="OK").click()
    app.ui.wait_gone(role="dialog", name="Kandro")


def wait_signed_out(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the app says its session ended ("Session ended", with
    why) and shows no composer any more; closes the alert with OK."""
    alert = app.ui.wait(role="dialog", name="Session ended", timeout=timeout)
    alert.wait(role="label", name="You were signed out on this device: from another device, "
               "after a password change or by an administrator. Sign in again to continue.",
               timeout=1)
    return alert


def delete_account(app, kandro_id):
    """Settings → Connect → "Delete Account…", the own Kandro ID typed in
    the sheet, "Delete My Account"."""
    app.bring_to_front()
    person.open_settings_row(app, "Connect")
    app.ui.wait(role="push button", name="Delete Account\u2026").click()
    field = app.ui.wait(role="text", description="Type your Kandro ID to confirm")
    field.type(kandro_id)
    until(lambda: field.text == kandro_id, f"{app.name}'s delete sheet to hold {kandro_id!r}",
          describe=lambda _: repr(field.text))
    app.ui.wait(role="push button", name="Delete My Account").click()


DELETED = "This account was deleted"


def wait_peer_deleted(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the open chat says its partner's account was deleted:
    under its title and in place of the composer."""
    until(lambda: len(app.ui.find_all(role="label", name=DELETED)) >= 2
          and app.ui.find(role="text", description="chatDetail.messageField") is None,
          f"{app.name}'s chat to say {DELETED!r} under its title and for its composer",
          timeout=timeout, describe=lambda _: app.ui.driver.summary())


# --- reports ---------------------------------------------------------------------


def open_report(app, text):
    """Report from the menu of the message `text`; returns the report
    sheet."""
    msg.choose(app, text, "Report")
    return app.ui.wait(role="dialog", name="Report")


def send_report(app, sheet, reason):
    """Picks `reason` ("Spam", ...) in the report sheet and sends it."""
    sheet.wait(role="list item", containing=reason).click()
    sheet.wait(role="push button", name="Send").click()

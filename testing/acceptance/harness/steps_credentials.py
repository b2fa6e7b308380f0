"""Steps of a person's credentials: a new account made with its mailed link,
a new password asked for with the recovery phrase ("Regenerate Password") or
with the account's e-mail ("Forgot password?"), each finished by opening the
mailed link on the device that asked, and the new credentials shown once.

    from harness import steps_credentials as credentials
    password, phrase = credentials.sign_up(dana, "dana_k", "dana@example.com")
    link = credentials.regenerate_password(dana, phrase, "dana@example.com")
    link = credentials.reset_by_email(alice, "alice@localhost")
    dana.open_link(link)
    credentials.wait_new_password(dana)
    credentials.finish_new_password(dana)
"""

import re

from . import person
from .wait import DEFAULT_TIMEOUT, until

# What the new credentials say of the account's other devices.
OTHERS_SIGNED_OUT = re.compile(r"every other signed-in device was signed out")


def mailed_link(app, to, after, timeout=DEFAULT_TIMEOUT):
    """The one confirmation link of the first mail to `to` after the
    server's first `after` mails."""
    mail = until(lambda: next((m for m in app.world.server.mails()[after:] if m.to == to), None),
                 f"a mail to {to}", timeout=timeout)
    links = [link for link in mail.links() if "token=" in link]
    assert len(links) == 1, f"the mail to {to} holds {mail.links()}"
    return links[0]


def sign_up(app, username, email):
    """A new account on a fresh install pointed at the local server: its
    user name and e-mail, the mailed link opened, the credentials read off
    and saved; returns (password, recovery phrase) when the app asks for the
    phrase back (check_phrase)."""
    app.use_local_server()
    app.start()
    ui = app.ui
    ui.wait(role="push button", name="Create a new account").click()
    ui.wait(role="text", description="username").type(username)
    ui.wait(role="push button", name="Next").click()
    ui.wait(role="text", description="name@example.com").type(email)
    mails = len(app.world.server.mails())
    ui.wait(role="push button", name="Send confirmation link").click()
    ui.wait(role="label", name="Check your email")

    # The server mails one link; opening it (as a mail program does, with
    # `kandro <link>`) hands it to the running app.
    app.open_link(mailed_link(app, email, mails))

    # The new credentials, shown once.
    ui.wait(role="dialog", name="Download as a CSV File?").wait(
        role="push button", name="Not Now").click()
    ui.wait(role="label", name="Save these now — they won't be shown again")
    shown = ui.wait(role="label", description="reg.credentials.username").name
    password = ui.wait(role="label", description="reg.credentials.password").name
    phrase = ui.wait(role="label", description="reg.credentials.codeword").name
    assert shown == username, f"the new account is called {shown!r}"
    assert password, "no password was shown"
    assert len(phrase.split()) == 8, f"the recovery phrase {phrase!r} is not 8 words"
    ui.wait(role="check box", name="I've saved my password and recovery phrase").click()
    ui.wait(role="push button", name="Done").click()
    return password, phrase


def check_phrase(app, phrase):
    """Types the recovery phrase back where the app asks for it, and
    "Check Words"."""
    app.ui.wait(role="password text", description="8 words").type(phrase, clear=True)
    app.ui.wait(role="push button", name="Check Words").click()


def regenerate_password(app, phrase, email, typed=None):
    """Settings → Connect → "Regenerate Password", the recovery phrase,
    "Regenerate", and "Done" once the sheet says to check the mail; returns
    the link of the mail that follows to `email`, the account's address.
    `typed`, when given, runs with the phrase typed, before "Regenerate"."""
    app.bring_to_front()
    person.open_settings_row(app, "Connect")
    app.ui.wait(role="push button", description="connect.changePassword").click()
    app.ui.wait(role="password text", description="Recovery phrase").type(phrase)
    if typed is not None:
        typed()
    mails = len(app.world.server.mails())
    app.ui.wait(role="push button", name="Regenerate").click()
    app.ui.wait(role="label", name="Check your email")
    app.ui.wait(role="push button", name="Done").click()
    app.ui.wait_gone(role="label", name="Check your email")
    return mailed_link(app, email, mails)


def reset_by_email(app, email):
    """On the connect panel of a device that is not connected: "Forgot
    password?", "I remember my email", the address, "Continue"; returns the
    link of the mail that follows, once the sheet waits for it."""
    app.bring_to_front()
    app.ui.wait(role="push button", name="Forgot password?").click()
    app.ui.wait(role="label", name="I remember my email").click()
    app.ui.wait(role="text", description="name@example.com").type(email)
    mails = len(app.world.server.mails())
    app.ui.wait(role="push button", name="Continue").click()
    app.ui.wait(role="label", name=re.compile("^If that email belongs to an account"))
    return mailed_link(app, email, mails)


def wait_new_password(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the recovery sheet shows the new password, with what it
    says of the other devices (a new password alone: the recovery phrase
    stays, so no CSV file is offered)."""
    app.ui.wait(role="label", name=OTHERS_SIGNED_OUT, timeout=timeout)


def finish_new_password(app):
    """Ticks "I've saved my password" and "Done"; returns when the sheet is
    gone."""
    saved = app.ui.wait(role="check box", name="I've saved my password")
    saved.click()
    until(lambda: "checked" in saved.states, f"the box ticked on {app.name}'s sheet")
    app.ui.wait(role="push button", name="Done").click()
    app.ui.wait_gone(role="label", name=OTHERS_SIGNED_OUT)

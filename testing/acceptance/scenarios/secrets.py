"""A person's secrets as an accessibility client could read them: on every
screen with a password or a recovery phrase, the app's whole tree, hidden
nodes too, gives away nothing but the dots of its password fields."""

import re

from harness import person
from harness import steps_secrets as secrets
from harness.scenario import scenario
from harness.wait import until

NUMBERED = re.compile(r"^([1-8])\. (\S+)$")


def _phrase_words(app):
    labels = until(lambda: len(app.ui.find_all(role="label", name=NUMBERED)) == 8 and
                   app.ui.find_all(role="label", name=NUMBERED),
                   f"the eight words on {app.name}'s screen")
    return [w for _, w in sorted(NUMBERED.match(n.name).groups() for n in labels)]


def _not_now(app):
    question = app.ui.wait(role="dialog", name="Download as a CSV File?")
    question.wait(role="push button", name="Not Now").click()
    app.ui.wait_gone(role="dialog", name="Download as a CSV File?")


def _check_phrase(app, phrase, *known):
    """The phrase check: the words typed back into its password field, read
    as dots, and "Check Words"."""
    app.ui.wait(role="password text", description="8 words").type(phrase)
    secrets.assert_unread(app, phrase, *known, where="with the phrase typed back")
    app.ui.wait(role="push button", name="Check Words").click()


@scenario(accounts=("alice",))
def secrets_unread_signing_in_and_making_a_phrase(world):
    """alice signs in on a fresh app with her password, then makes a
    recovery phrase with it: while she types, and once each field has left
    the screen (the password during the phrase check above all), no node of
    the app gives the password or the phrase away."""
    alice = world.app("alice")
    alice.use_local_server()
    alice.start()
    ui = alice.ui
    password = world.password("alice")

    ui.wait(role="text", description="Username").type("alice", clear=True)
    ui.wait(role="password text", description="Password").type(password, clear=True)
    secrets.assert_unread(alice, password, where="with the password typed in the sign-in form")
    ui.wait(role="push button", name="Connect").click()
    alice.pass_first_run_prompts()
    secrets.assert_unread(alice, password, where="signed in")

    # The recovery phrase: the password again, the words, the check.
    person.open_settings_row(alice, "Privacy")
    ui.wait(name="Create a recovery phrase to back up your chats").click()
    ui.wait(role="password text", description="Password").type(password)
    secrets.assert_unread(alice, password, where="with the password typed for a recovery phrase")
    ui.wait(role="push button", name="Create Recovery Phrase").click()
    words = _phrase_words(alice)
    phrase = " ".join(words)
    _not_now(alice)
    saved = ui.wait(role="check box", name="I've saved my recovery phrase")
    saved.click()
    until(lambda: "checked" in saved.states, "the box ticked")
    ui.wait(role="push button", name="Done").click()
    ui.wait(role="push button", name="Check Words")
    secrets.assert_unread(alice, password, phrase, where="during the phrase check")
    _check_phrase(alice, phrase, password)
    ui.wait_gone(role="push button", name="Check Words")
    secrets.assert_unread(alice, password, phrase, where="with the phrase made")


@scenario()
def secrets_unread_signing_up_and_regenerating_the_password(world):
    """dana signs up: her new password and phrase show on the credentials
    screen, and once it has made way for the phrase check no node holds
    them. She then regenerates her password with the phrase: the phrase
    field reads as dots, and the new credentials from the mailed link are
    gone from the tree as soon as their screen has gone."""
    dana = world.app("dana")
    dana.use_local_server()
    dana.start()
    ui = dana.ui

    ui.wait(role="push button", name="Create a new account").click()
    ui.wait(role="text", description="username").type("dana_k")
    ui.wait(role="push button", name="Next").click()
    ui.wait(role="text", description="name@example.com").type("dana@example.com")
    ui.wait(role="push button", name="Send confirmation link").click()
    mail = world.server.wait_for_mail("dana@example.com")
    dana.open_link(next(link for link in mail.links() if "token=" in link))
    _not_now(dana)
    password = ui.wait(role="label", description="reg.credentials.password").name
    phrase = ui.wait(role="label", description="reg.credentials.codeword").name
    assert password and len(phrase.split()) == 8, (password, phrase)
    secrets.assert_unread(dana, password, phrase, where="on the new credentials")
    ui.wait(role="check box", name="I've saved my password and recovery phrase").click()
    ui.wait(role="push button", name="Done").click()
    ui.wait(role="push button", name="Check Words")
    secrets.assert_unread(dana, password, phrase, where="during the sign-up's phrase check")
    _check_phrase(dana, phrase, password)
    ui.wait(role="dialog", name="Encryption Is On").wait(role="push button", name="OK").click()
    ui.wait(role="label", name="No chats yet")
    secrets.assert_unread(dana, password, phrase, where="signed up")

    # Regenerate Password with the phrase; the link comes by mail.
    person.open_settings_row(dana, "Connect")
    ui.wait(role="push button", name="Regenerate Password").click()
    ui.wait(role="password text", description="Recovery phrase").type(phrase)
    secrets.assert_unread(dana, password, phrase, where="with the phrase typed to regenerate")
    ui.wait(role="push button", name="Regenerate").click()
    until(lambda: len([m for m in world.server.mails() if m.to == "dana@example.com"]) == 2,
          "the mail with the reset link")
    secrets.assert_unread(dana, password, phrase, where="once the reset link is asked for")
    ui.wait(role="push button", name="Done").click()
    ui.wait_gone(role="label", name="Check your email")
    mail = [m for m in world.server.mails() if m.to == "dana@example.com"][-1]
    dana.open_link(next(link for link in mail.links() if "token=" in link))
    new_password = ui.wait(role="label", description="recovery.credentials.password").name
    assert new_password and new_password != password, (password, new_password)
    # A new phrase comes with it only when the service makes one.
    codeword = ui.find(role="label", description="recovery.credentials.codeword")
    new_phrase = codeword.name if codeword is not None else phrase
    if codeword is not None:
        _not_now(dana)
    known = (password, phrase, new_password, new_phrase)
    secrets.assert_unread(dana, *known, where="on the regenerated credentials")
    ui.wait(role="check box", name=re.compile("^I've saved my password")).click()
    ui.wait(role="push button", name="Done").click()
    if codeword is not None:
        ui.wait(role="push button", name="Check Words")
        secrets.assert_unread(dana, *known, where="during the phrase check after regenerating")
        _check_phrase(dana, new_phrase, *known)
        ui.wait_gone(role="push button", name="Check Words")
    ui.wait_gone(role="label", name="Save these now \u2014 they won't be shown again")
    secrets.assert_unread(dana, *known, where="with the password regenerated")

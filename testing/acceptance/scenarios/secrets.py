"""A person's secrets as an accessibility client could read them: on every
screen with a password or a recovery phrase, the app's whole tree, hidden
nodes too, gives away nothing but the dots of its password fields."""

import re

from harness import person
from harness import steps_credentials as credentials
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
def secrets_unread_signing_up_regenerating_and_recovering(world):
    """dana signs up: once her new credentials have made way for the phrase
    check, no node holds them. She then regenerates her password with the
    phrase, and later, signed out, recovers the account with the phrase
    alone: each phrase field reads as dots, and new credentials are gone
    from the tree once their screen has gone."""
    dana = world.app("dana")
    password, phrase = credentials.sign_up(dana, "dana_k", "dana@example.com")
    ui = dana.ui
    ui.wait(role="push button", name="Check Words")
    secrets.assert_unread(dana, password, phrase, where="during the sign-up's phrase check")
    _check_phrase(dana, phrase, password)
    ui.wait(role="dialog", name="Encryption Is On").wait(role="push button", name="OK").click()
    ui.wait(role="label", name="No chats yet")
    secrets.assert_unread(dana, password, phrase, where="signed up")

    link = credentials.regenerate_password(
        dana, phrase, "dana@example.com",
        typed=lambda: secrets.assert_unread(dana, password, phrase,
                                            where="with the phrase typed to regenerate"))
    secrets.assert_unread(dana, password, phrase, where="once the new password is asked for")
    dana.open_link(link)
    credentials.wait_new_password(dana)
    new_password = ui.wait(role="label", description="recovery.credentials.password").name
    assert new_password and new_password != password, (password, new_password)
    secrets.assert_unread(dana, password, phrase, new_password, where="on the new password")
    credentials.finish_new_password(dana)
    known = [password, phrase, new_password]
    secrets.assert_unread(dana, *known, where="with the password regenerated")

    # Signed out, she gets her account back with the phrase alone.
    ui.wait(role="push button", name="Back").click()
    person.sign_out(dana)
    ui.wait(role="push button", name="Forgot password?").click()
    ui.wait(role="label", name="I remember my recovery phrase").click()
    # The sheet's own fields (the sign-in form behind has a user name too).
    sheet = ui.wait(role="dialog", where=lambda n: n.find(role="push button",
                                                          name="Recover Account") is not None)
    sheet.wait(role="text", description="Username").type("dana_k")
    sheet.wait(role="password text", description="Recovery phrase").type(phrase)
    secrets.assert_unread(dana, *known, where="with the phrase typed to recover the account")
    ui.wait(role="push button", name="Recover Account").click()
    known.append(ui.wait(role="label", description="recovery.credentials.password").name)
    codeword = ui.find(role="label", description="recovery.credentials.codeword")
    if codeword is not None:
        known.append(codeword.name)
        _not_now(dana)
    secrets.assert_unread(dana, *known, where="on the recovered credentials")
    ui.wait(role="check box", name=re.compile("^I've saved my password")).click()
    ui.wait(role="push button", name="Done").click()
    if codeword is not None:
        ui.wait(role="push button", name="Check Words")
        secrets.assert_unread(dana, *known, where="during the phrase check after recovering")
        _check_phrase(dana, known[-1], *known)
    ui.wait_gone(role="label", name="Save these now \u2014 they won't be shown again")
    secrets.assert_unread(dana, *known, where="with the account recovered")


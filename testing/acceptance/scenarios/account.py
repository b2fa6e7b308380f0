"""Accounts as a person makes and uses them."""

from harness import person
from harness.scenario import scenario


@scenario()
def sign_up_sign_out_sign_in(world):
    """A new account through the app with the mailed link, sign out, sign in
    again with the password and get the chats back with the phrase."""
    dana = world.app("dana")
    # A fresh install pointed at the local server, as ./run.sh sets it up.
    dana.use_local_server()
    dana.start()
    ui = dana.ui

    # The user name and e-mail steps.
    ui.wait(role="push button", name="Create a new account").click()
    ui.wait(role="text", description="username").type("dana_k")
    ui.wait(role="push button", name="Next").click()
    ui.wait(role="text", description="name@example.com").type("dana@example.com")
    ui.wait(role="push button", name="Send confirmation link").click()
    ui.wait(role="label", name="Check your email")

    # The server mails one link; opening it (as a mail program does, with
    # `kandro <link>`) hands it to the running app.
    mail = world.server.wait_for_mail("dana@example.com")
    links = [link for link in mail.links() if "token=" in link]
    assert len(links) == 1, f"the confirmation mail holds {mail.links()}"
    dana.open_link(links[0])

    # The new credentials, shown once.
    ui.wait(role="dialog", name="Download as a CSV File?").wait(
        role="push button", name="Not Now").click()
    ui.wait(role="label", name="Save these now — they won't be shown again")
    shown = ui.wait(role="label", description="reg.credentials.username").name
    password = ui.wait(role="label", description="reg.credentials.password").name
    phrase = ui.wait(role="label", description="reg.credentials.codeword").name
    assert shown == "dana_k", f"the new account is called {shown!r}"
    assert password, "no password was shown"
    assert len(phrase.split()) == 8, f"the recovery phrase {phrase!r} is not 8 words"
    ui.wait(role="check box", name="I've saved my password and recovery phrase").click()
    ui.wait(role="push button", name="Done").click()

    # The phrase typed back; a wrong word is refused first.
    check = ui.wait(role="password text", description="8 words")
    words = phrase.split()
    check.type(" ".join(words[:-1] + ["zebra" if words[-1] != "zebra" else "apple"]))
    ui.wait(role="push button", name="Check Words").click()
    ui.wait(role="label", name="These words don't match your phrase.")
    check.type(phrase, clear=True)
    ui.wait(role="push button", name="Check Words").click()

    # Signed in: the chat list, the encryption notice, and the settings hub
    # says connected under the new name.
    ui.wait(role="dialog", name="Encryption Is On").wait(role="push button", name="OK").click()
    ui.wait(role="label", name="No chats yet")
    person.wait_connection_state(dana, "Connected")
    ui.wait(role="list item", containing="dana_k")
    assert len(world.server.mails()) == 1, f"mails: {world.server.mails()}"

    # Sign out: the confirmation warns that this device's keys go with the
    # data; back to the connect panel, nothing of the account left.
    person.sign_out(dana, warns_of_keys=True)
    assert ui.wait(role="text", description="Username").text == ""

    # Sign in with the password from the credentials screen. This device's
    # keys went with the sign-out, so the app asks how to get the chats back.
    person.sign_in(dana, "dana_k", password)
    link = ui.wait(role="dialog", containing="Link This Device", timeout=60)
    link.wait(role="push button", name="Get My Chats Back with the Recovery Phrase").click()
    link.wait(role="text", description="8 words").type(phrase)
    link.wait(role="push button", name="Restore").click()
    ui.wait_gone(role="dialog", containing="Link This Device", timeout=60)
    person.wait_connection_state(dana, "Connected")
    ui.wait(role="list item", containing="dana_k")
    assert len(world.server.mails()) == 1, f"a sign-in sent mail: {world.server.mails()}"

"""Accounts as a person makes and uses them."""

import time

from harness import person
from harness import steps_credentials as credentials
from harness import steps_service_truth as truth
from harness.scenario import scenario
from harness.wait import until


@scenario(accounts=("bob",))
def sign_up_sign_out_sign_in(world):
    """A new account through the app with the mailed link; it writes with
    bob, signs out, signs in again with the password and gets its chat with
    bob back, readable, with the phrase."""
    bob = world.app("bob").start(signed_in=True)
    dana = world.app("dana")
    password, phrase = credentials.sign_up(dana, "dana_k", "dana@example.com")
    ui = dana.ui

    # The phrase typed back; a wrong word is refused first.
    words = phrase.split()
    credentials.check_phrase(dana, " ".join(words[:-1] +
                                            ["zebra" if words[-1] != "zebra" else "apple"]))
    ui.wait(role="label", name="These words don't match your phrase.")
    credentials.check_phrase(dana, phrase)

    # Signed in: the chat list, the encryption notice, and the settings hub
    # says connected under the new name.
    ui.wait(role="dialog", name="Encryption Is On").wait(role="push button", name="OK").click()
    ui.wait(role="label", name="No chats yet")
    person.wait_connection_state(dana, "Connected")
    ui.wait(role="list item", containing="dana_k")
    assert len(world.server.mails()) == 1, f"mails: {world.server.mails()}"

    # Her first chat: she writes to bob and he answers.
    dana.bring_to_front()
    person.open_tab(dana, "Chats")
    person.new_chat(dana, "bob")
    person.send_text(dana, CHAT[0])
    person.wait_mark(dana, CHAT[0], "delivered")
    person.open_chat(bob, "dana_k")
    person.message_row(bob, CHAT[0])
    person.send_text(bob, CHAT[1])
    dana.bring_to_front()
    person.message_row(dana, CHAT[1])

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

    # The chat with bob is back, both sides of it readable.
    person.open_chat(dana, "bob")
    for text in CHAT:
        person.message_row(dana, text, timeout=60)


# What dana and bob say before she signs out.
CHAT = ("Hello bob, dana here", "Welcome, dana")


def _writes_to_bob(device, user, bob):
    """`device`, signed in as `user`, writes to bob, who reads it; its next
    words wait in its composer."""
    device.bring_to_front()
    person.open_tab(device, "Chats")
    person.new_chat(device, "bob")
    person.send_text(device, "Written before")
    person.wait_mark(device, "Written before", "delivered")
    person.open_chat(bob, user)
    person.message_row(bob, "Written before")
    person.type_in_composer(device, "Still typed there")


def _signed_out(world, device, since):
    """Within 5 s of `since` the device says its session ended and offers
    no composer; then it asks for the password."""
    until(lambda: device.ui.find(role="dialog", name="Session ended") is not None
          and device.ui.find(role="text", description="chatDetail.messageField") is None,
          f"{device.name} to say its session ended, without a composer",
          timeout=max(0.1, since + 5 - time.monotonic()))
    world.log(f"{device.name} signed out {time.monotonic() - since:.1f} s after the link")
    truth.wait_signed_out(device).wait(role="push button", name="OK").click()
    device.ui.wait(role="push button", name="Connect")
    device.ui.wait(role="password text", description="Password")


def _nothing_more_from_it(bob, rows):
    """Bob's chat holds `rows` messages, none of them the words the
    signed-out device still had in its composer."""
    assert person.messages_with_text(bob, "Still typed there") == 0
    texts = [r.name for r in person.message_rows(bob)]
    assert len(texts) == rows, texts


@scenario(accounts=("bob",), timeout=360)
def regenerated_password_signs_the_other_device_out(world):
    """Dana, signed in on her desk and her laptop, regenerates her password
    on the desk with her recovery phrase and opens the mailed link there:
    the desk says every other device was signed out, and within 5 s the
    laptop says its session ended and offers no composer, so what she typed
    there never reaches bob. The desk goes on, keys and all."""
    desk = world.app("dana")
    password, phrase = credentials.sign_up(desk, "dana_k", "dana@example.com")
    # Her laptop is started now: a password typed within half a second of
    # its window showing would be taken by its start-up sign-in half typed.
    laptop = world.app("dana-laptop")
    laptop.use_local_server()
    laptop.start()
    credentials.check_phrase(desk, phrase)
    desk.ui.wait(role="dialog", name="Encryption Is On").wait(role="push button", name="OK").click()
    bob = world.app("bob").start(signed_in=True)

    # The laptop signs in with the password and gets the chats with the
    # phrase.
    person.sign_in(laptop, "dana_k", password)
    link = laptop.ui.wait(role="dialog", containing="Link This Device", timeout=60)
    link.wait(role="push button", name="Get My Chats Back with the Recovery Phrase").click()
    link.wait(role="text", description="8 words").type(phrase)
    link.wait(role="push button", name="Restore").click()
    laptop.ui.wait_gone(role="dialog", containing="Link This Device", timeout=60)
    _writes_to_bob(laptop, "dana_k", bob)

    desk.open_link(credentials.regenerate_password(desk, phrase, "dana@example.com"))
    opened = time.monotonic()
    credentials.wait_new_password(desk)
    _signed_out(world, laptop, opened)

    # The desk, which was not signed out, goes on with its keys: bob reads
    # what it writes, and nothing more from the laptop.
    credentials.finish_new_password(desk)
    desk.bring_to_front()
    person.open_tab(desk, "Chats")
    person.new_chat(desk, "bob")
    person.send_text(desk, "Written on the desk")
    person.message_row(bob, "Written on the desk")
    assert desk.ui.find(role="dialog", name="Session ended") is None, "the desk was signed out"
    _nothing_more_from_it(bob, 2)


@scenario(accounts=("alice", "bob"), timeout=360)
def password_reset_signs_the_other_device_out(world):
    """Alice, on a new computer, resets her password with "Forgot
    password?" and the mailed link: the new computer says every other
    device was signed out, and within 5 s her first device says its session
    ended and offers no composer, so what she typed there never reaches
    bob. The new computer is signed in with the new password."""
    first = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    _writes_to_bob(first, "alice", bob)

    new = world.app("alice-new")
    new.use_local_server()
    new.start()
    new.open_link(credentials.reset_by_email(new, "alice@localhost"))
    opened = time.monotonic()
    credentials.wait_new_password(new)
    _signed_out(world, first, opened)

    # Signed in with the new session, the new computer asks how to get her
    # chats (it holds no keys yet); nothing more from her first device
    # reached bob.
    credentials.finish_new_password(new)
    new.ui.wait(role="dialog", containing="Link This Device", timeout=60)
    assert new.ui.find(role="dialog", name="Session ended") is None, "the new computer was signed out"
    _nothing_more_from_it(bob, 1)

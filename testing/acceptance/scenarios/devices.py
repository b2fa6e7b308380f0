"""A person's devices: a second one linked by its copied code, a restore from
the recovery phrase, and a key reset, each with the people they write with."""

from harness import person, steps_devices as devices
from harness import steps_delivery as delivery
from harness.scenario import scenario
from harness.wait import holds, until


@scenario(accounts=("alice", "bob"), timeout=300)
def second_device_linked_by_its_code(world):
    """A second device of alice linked by its copied code shows the whole
    chat with bob, her own messages included, and reads and sends new ones
    both ways."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    devices.hello_both_ways(alice, bob)
    person.send_text(alice, "Are you there?")
    person.message_row(bob, "Are you there?")

    laptop = devices.another_device(world, "alice-laptop", "alice").start()
    devices.copy_link_code(laptop)
    devices.link_from(alice)
    devices.wait_linked(laptop)

    # The laptop shows the whole chat, alice's own messages among bob's, in
    # their order, each once.
    person.open_chat(laptop, "bob")
    delivery.wait_message_texts(laptop, ["Hello bob", "Hi alice", "Are you there?"])

    # New messages both ways: bob's reaches both of alice's devices, the
    # laptop's reaches bob and shows on alice's first device as her own.
    person.send_text(bob, "Both of you")
    person.message_row(laptop, "Both of you")
    person.message_row(alice, "Both of you")
    person.send_text(laptop, "Written on the laptop")
    person.message_row(bob, "Written on the laptop")
    person.message_row(alice, "Written on the laptop")
    for app in (laptop, alice):
        delivery.wait_message_texts(
            app, ["Hello bob", "Hi alice", "Are you there?", "Both of you",
                  "Written on the laptop"])


@scenario(accounts=("alice", "bob"), timeout=360)
def key_reset_on_a_new_device(world):
    """Alice makes new keys on a new device: bob's chat with her loses its
    verified seal and says her keys changed, and her old device waits to be
    linked again without claiming it cannot reach the server."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Before the new keys")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Before the new keys")
    devices.verify_each_other(alice, bob)

    # Alice, with no other device to hand, makes new keys on a new one.
    laptop = devices.another_device(world, "alice-laptop", "alice").start()
    devices.make_new_keys(laptop, world.password("alice"))
    devices.wait_linked(laptop)
    person.new_chat(laptop, "bob")
    person.send_text(laptop, "My new keys")

    # Bob reads it; his chat shows the change and no longer the seal.
    bob.bring_to_front()
    person.message_row(bob, "My new keys")
    bob.ui.wait(role="label", name="alice's encryption keys changed.")
    until(lambda: delivery.verified_seal(bob) is None,
          "the verified seal to leave bob's chat with alice")

    # Her old device gave its keys up: it shows its own link code to be
    # linked again, and no connection error under it.
    alice.bring_to_front()
    alice.ui.wait(role="label", name="Link This Device")
    devices.link_code_shown(alice)
    holds(lambda: alice.ui.find(role="label", name=devices.NO_SERVER) is None,
          "no connection error on alice's old device", duration=5)


@scenario(accounts=("alice", "bob"), timeout=360)
def chats_back_with_the_recovery_phrase(world):
    """Alice keeps her chats under a recovery phrase; a fresh device of hers
    restores them with it: her own messages to bob are back among his, the
    backup shows on, and bob reads what the fresh device writes."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    devices.hello_both_ways(alice, bob)

    words = devices.create_recovery_phrase(alice, world.password("alice"))

    # A fresh device of hers, with nothing to link from, restores with the
    # phrase: its link screen gives way to her chats, and its privacy
    # settings show the chat backup on, with no phrase left to create.
    fresh = devices.another_device(world, "alice-fresh", "alice").start()
    devices.restore_with_phrase(fresh, words)
    devices.wait_linked(fresh)
    devices.wait_backup_on(fresh)
    person.open_chat(fresh, "bob")
    delivery.wait_message_texts(fresh, ["Hello bob", "Hi alice"])

    # And it writes on: bob reads the fresh device's message.
    person.send_text(fresh, "Back on a new device")
    person.message_row(bob, "Back on a new device")

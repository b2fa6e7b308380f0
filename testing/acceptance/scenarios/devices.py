"""A person's devices: a second one linked by its copied code, a restore from
the recovery phrase, and a key reset, each with the people they write with."""

from harness import person, steps_devices as devices
from harness import steps_delivery as delivery
from harness.scenario import scenario


@scenario(accounts=("alice", "bob"), timeout=300)
def second_device_linked_by_its_code(world):
    """A second device of alice linked by its copied code shows the whole
    chat with bob, her own messages included, and reads and sends new ones
    both ways."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Hello bob")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Hello bob")
    person.send_text(bob, "Hi alice")
    person.message_row(alice, "Hi alice")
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

"""A person's profile as the people they write with see it."""

import os

from harness import person
from harness import steps_groups_live as groups
from harness import steps_files_notifications as files
from harness import steps_profiles as profiles
from harness.scenario import scenario
from harness.wait import until


@scenario(accounts=("alice", "bob"), timeout=300)
def profile_change_seen_by_the_peer(world):
    """Alice and bob have written. Alice names her profile "Alice Walker", gives
    it a striped picture from a file and saves. Without either app starting
    again, bob's chat list shows her picture where her initial was, and his
    New Chat search for "alice" lists "Alice Walker" with her ID below. She
    then changes the picture for a plain one: his chat list shows that one
    instead."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Hello bob")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Hello bob")
    before = profiles.yellow_share(world, person.chat_row(bob, "alice"),
                                   profiles.shot_path(world, "bob-before.png"))
    world.log(f"the stripes' yellow in bob's row before: {before:.3f}")
    assert before < 0.01, f"bob's row shows yellow before alice chose a picture: {before:.3f}"

    # Stripes broad enough to stay whole in a 44-point avatar.
    picture = files.striped_picture(os.path.join(alice.home, "Pictures", "me.png"), stripe=120)
    profiles.edit_own_profile(alice)
    alice.ui.wait(role="text", description="Given Name").type("Alice")
    alice.ui.wait(role="text", description="Family Name").type("Walker")
    profiles.choose_profile_picture(alice, picture)
    profiles.save_profile(alice)
    alice.ui.wait(role="list item", name="Alice Walker, alice", description="settings.profile")

    # Bob's row: the stripes in the avatar where the initial on its disc was
    # (the middle quarter of the upper three quarters of the picture is
    # yellow; the disc covers about a third of the square).
    shot = profiles.shot_path(world, "bob-after.png")
    seen = {}

    def striped():
        seen["share"] = profiles.yellow_share(world, person.chat_row(bob, "alice"), shot)
        return seen["share"] > 0.03
    until(striped, "bob's chat row to show alice's striped picture",
          describe=lambda _: f"yellow share {seen.get('share')}; the screen: {shot}")
    world.log(f"the stripes' yellow in bob's row after: {seen['share']:.3f}")

    # His search for her ID names her as she named herself.
    bob.bring_to_front()
    person.type_new_chat_id(bob, "alice")
    row = bob.ui.wait(role="list item", where=lambda n: n.find(role="label", name="Alice Walker")
                      is not None)
    assert row.find(role="label", name="alice") is not None, \
        f"no ID under alice's name in bob's search: {row.dump()}"
    bob.ui.wait(role="push button", name="Cancel").click()

    # She changes her picture for one without stripes: bob's row shows the
    # new one in place of the one he had.
    plain = profiles.plain_picture(os.path.join(alice.home, "Pictures", "me-again.png"))
    profiles.edit_own_profile(alice)
    profiles.choose_profile_picture(alice, plain)
    profiles.save_profile(alice)
    bob.bring_to_front()
    shot = profiles.shot_path(world, "bob-changed.png")

    def plain_now():
        seen["share"] = profiles.yellow_share(world, person.chat_row(bob, "alice"), shot)
        return seen["share"] < 0.01
    until(plain_now, "bob's chat row to show alice's new picture",
          describe=lambda _: f"yellow share {seen.get('share')}; the screen: {shot}")


@scenario(accounts=("alice", "carol"), timeout=300)
def contacts_see_a_name_kept_for_contacts(world):
    """Alice and carol are in a group, and alice keeps carol as a contact.
    Alice names her profile "Alice Walker" for her contacts only and saves:
    within 5 s carol's card of her in the group names her so. While carol's
    app is down alice becomes "Alice Walker Smith"; within 5 s of carol's
    app starting again, carol's New Chat search for her and the card name
    her so."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    groups.new_group(alice, "Trip", ["carol"])
    person.send_text(alice, "Hello group")
    person.new_chat(alice, "carol")
    person.send_text(alice, "Hello carol")
    profiles.add_peer_as_contact(alice)

    profiles.open_member_card(carol, "Trip", "alice")

    profiles.edit_own_profile(alice)
    for field, name in (("Given Name", "Alice"), ("Family Name", "Walker")):
        alice.ui.wait(role="text", description=field).type(name)
        profiles.field_audience(alice, field, "My Contacts")
    profiles.save_profile(alice)

    carol.ui.wait(role="label", name="Alice Walker", timeout=5)

    carol.kill()
    alice.ui.wait(role="list item", description="settings.profile").click()
    alice.ui.wait(role="text", description="Family Name").type("Walker Smith", clear=True)
    profiles.save_profile(alice)
    carol.start()
    carol.bring_to_front()
    person.type_new_chat_id(carol, "alice")
    carol.ui.wait(role="list item", timeout=5,
                  where=lambda n: n.find(role="label", name="Alice Walker Smith") is not None)
    carol.ui.wait(role="push button", name="Cancel").click()
    profiles.open_member_card(carol, "Trip", "alice")
    carol.ui.wait(role="label", name="Alice Walker Smith", timeout=5)

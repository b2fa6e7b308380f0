"""A person's profile as the people they write with see it."""

import os

from harness import person
from harness import steps_files_notifications as files
from harness import steps_profiles as profiles
from harness.scenario import scenario
from harness.wait import until


@scenario(accounts=("alice", "bob"), timeout=300)
def profile_change_seen_by_the_peer(world):
    """Alice and bob have written. Alice names her profile "Alice Walker", gives
    it a striped picture from a file and saves. Without either app starting
    again, bob's chat list shows her picture where her initial was, and his
    New Chat search for "alice" lists "Alice Walker" with her ID below."""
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

"""Encrypted groups keep what was said from those who were not there: a
member removed and added again cannot read what was said while she was out,
and a newcomer by link cannot read what was said before he came; what is
said once they are in reaches them."""

from harness import person
from harness import steps_again as again
from harness import steps_group_keys as keys
from harness import steps_groups_live as groups
from harness.scenario import scenario


@scenario(accounts=("alice", "carol", "dave"), timeout=300, slow=True)
def readded_member_misses_the_gap(world):
    """Alice's encrypted group with carol and dave: alice removes carol, dave
    writes, alice adds carol again; carol's chat never shows dave's message
    from while she was out, and what alice and dave write after her return
    reaches her: not while she looks, nor after her app starts again, nor
    after it is installed again and fetches the group's history afresh."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)

    keys.new_encrypted_group(alice, "Trip", ["carol", "dave"])
    person.send_text(alice, "Hello both")
    for app in (carol, dave):
        person.open_chat(app, "Trip")
        person.message_row(app, "Hello both")

    keys.remove_member(alice, "carol")
    groups.wait_room_status(alice, "2 members")
    dave.bring_to_front()
    groups.wait_room_status(dave, "2 members")
    gap = "while carol was out"
    person.send_text(dave, gap)
    alice.bring_to_front()
    person.message_row(alice, gap)

    keys.add_members(alice, ["carol"])
    groups.wait_room_status(alice, "3 members")
    person.send_text(alice, "Welcome back carol")
    person.open_chat(carol, "Trip")
    person.message_row(carol, "Welcome back carol")
    dave.bring_to_front()
    person.message_row(dave, "Welcome back carol")
    person.send_text(dave, "Good to have you back")
    carol.bring_to_front()
    person.message_row(carol, "Good to have you back")
    # Her chat holds what was said before and after, never the gap.
    person.message_row(carol, "Hello both")
    again.stays_away(carol, [gap])
    kept = ["Hello both", "Welcome back carol", "Good to have you back"]
    for reinstall in (False, True):
        again.after_restart(carol, "Trip", kept, [gap], reinstall=reinstall)


@scenario(accounts=("alice", "carol", "dave"), timeout=300, slow=True)
def joiner_by_link_misses_the_past(world):
    """Alice's encrypted group with carol: they write, alice opens the
    group's invitation link sheet, dave enters the link in his join sheet
    and joins; dave's chat shows none of the earlier messages, not while he
    looks, nor after his app starts again, nor after it is installed again
    and fetches the group's history afresh; what is written after his join
    reaches him and the others."""
    alice = world.app("alice").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)
    dave = world.app("dave").start(signed_in=True)

    keys.new_encrypted_group(alice, "Trip", ["carol"])
    before = ("Just the two of us", "Before anyone else")
    person.send_text(alice, before[0])
    person.open_chat(carol, "Trip")
    person.message_row(carol, before[0])
    person.send_text(carol, before[1])
    alice.bring_to_front()
    person.message_row(alice, before[1])

    link = keys.invitation_link(alice)
    keys.join_by_link(dave, link, "Trip")
    groups.wait_room_status(dave, "3 members")

    person.send_text(dave, "Hi, I am dave")
    for app in (alice, carol):
        app.bring_to_front()
        groups.wait_room_status(app, "3 members")
        person.message_row(app, "Hi, I am dave")
    person.send_text(alice, "Welcome dave")
    for app in (dave, carol):
        app.bring_to_front()
        person.message_row(app, "Welcome dave")
    dave.bring_to_front()
    again.stays_away(dave, before)
    for reinstall in (False, True):
        again.after_restart(dave, "Trip", ["Hi, I am dave", "Welcome dave"], before,
                            reinstall=reinstall)

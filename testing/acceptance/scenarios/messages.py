"""What people do with single messages, each in their own app: answer one
with a quote, change one, react to one, take one back, pass one on."""

import re

from harness import person
from harness import steps_messages as msg
from harness.scenario import scenario
from harness.wait import holds, until


def quoted_words(app, text):
    quote = msg.quote_of(person.message_row(app, text, timeout=5))
    return quote[1] if quote else None


@scenario(accounts=("alice", "bob"))
def message_actions(world):
    """A quoted reply, an edit, a reaction and a delete for everyone, each
    from the message's menu, each seen at the peer."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "Lunch at noon?")
    person.wait_mark(alice, "Lunch at noon?", "delivered")
    person.open_chat(bob, "alice")
    person.message_row(bob, "Lunch at noon?")

    # Bob answers with a quote of her question: both see what he answers.
    msg.quote_reply(bob, "Lunch at noon?", "Yes, at the usual place")
    msg.wait_quote(bob, "Yes, at the usual place", "alice", "Lunch at noon?")
    alice.bring_to_front()
    msg.wait_quote(alice, "Yes, at the usual place", "You", "Lunch at noon?")
    person.wait_mark(bob, "Yes, at the usual place", "read")

    # Alice changes her question: bob reads the new words, marked edited,
    # and the old ones are gone from his chat; the quote above his answer
    # shows the question as it stands now.
    msg.edit(alice, "Lunch at noon?", "Lunch at one?")
    person.message_row(bob, "Lunch at one?")
    for app in (alice, bob):
        until(lambda a=app: (msg.time_of(person.message_row(a, "Lunch at one?", timeout=5))
                             or "").startswith("edited "),
              f"{app.name}'s 'Lunch at one?' to be marked edited")
        assert person.messages_with_text(app, "Lunch at noon?") == 0, \
            f"{app.name}'s chat still shows 'Lunch at noon?'"
    msg.wait_quote(bob, "Yes, at the usual place", "alice", "Lunch at one?")
    msg.wait_quote(alice, "Yes, at the usual place", "You", "Lunch at one?")

    # Bob likes the new time: the reaction stands under it at both.
    msg.react(bob, "Lunch at one?", "👍")
    msg.wait_reactions(bob, "Lunch at one?", {"👍": 1})
    msg.wait_reactions(alice, "Lunch at one?", {"👍": 1})

    # Alice takes the question back for everyone: gone at both, and it
    # stays gone; bob's answer stays, quoting only the words he quoted.
    msg.delete_for_everyone(alice, "Lunch at one?")
    msg.wait_message_gone(alice, "Lunch at one?")
    msg.wait_message_gone(bob, "Lunch at one?")
    holds(lambda: person.messages_with_text(alice, "Lunch at one?") == 0
          and person.messages_with_text(bob, "Lunch at one?") == 0,
          "'Lunch at one?' gone at both", duration=3)
    for app in (alice, bob):
        assert person.messages_with_text(app, "Yes, at the usual place") == 1, \
            f"bob's answer is not in {app.name}'s chat once"
        until(lambda a=app: quoted_words(a, "Yes, at the usual place") == "Lunch at noon?",
              f"{app.name}'s quote to go back to 'Lunch at noon?'")


NEWS = "Big news: read the guide before the ending: Rosebud"
# As a screen reader reads it while the spoiler is hidden.
NEWS_MASKED = "Big news: read the guide before the ending: " + "\u2592" * len("Rosebud")


@scenario(accounts=("alice", "bob", "carol"))
def forward_formatted_text(world):
    """A text with bold words, a link and a hidden spoiler, written with the
    format bar and read by bob as she formatted it: "Big news" bold, "the
    guide" a link that leads to its address, the ending hidden until he
    taps it. He forwards it to carol, who gets it as a forwarded card from
    alice: the words alone, as a forward carries them, without the
    formatting (no bold, no link, nothing hidden), in her chat and in his."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    carol = world.app("carol").start(signed_in=True)

    # Alice formats her news with the format bar: "Big news" bold, "the
    # guide" a link, the ending a spoiler.
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.type_in_composer(alice, NEWS)
    msg.format_in_composer(alice, 0, len("Big news"), "Bold")
    msg.link_in_composer(alice, NEWS.index("the guide"), len("the guide"), GUIDE)
    msg.format_in_composer(alice, NEWS.index("Rosebud"), len("Rosebud"), "Spoiler")
    person.press_send(alice, NEWS_MASKED)
    person.wait_mark(alice, NEWS_MASKED, "delivered")

    # Bob's chat list and chat keep the spoiler hidden until he taps it.
    until(lambda: person.chat_row(bob, "alice").find(role="label", name=NEWS_MASKED),
          "bob's chat list to show alice's news with its spoiler hidden")
    person.open_chat(bob, "alice")
    row = person.message_row(bob, NEWS_MASKED)
    assert msg.text_of(row).description == "message.spoilerHidden", msg.text_of(row).description
    assert person.messages_with_text(bob, NEWS) == 0, "bob reads the spoiler before he taps it"
    row = msg.reveal_spoilers(bob, NEWS_MASKED, NEWS)
    # "Big news" is drawn bold, "the guide" as a link to its address.
    formatted = _formatting(bob, msg.text_of(row), "bob-news")
    assert formatted["bold"], f"bob's 'Big news' is not bold: {formatted}"
    assert formatted["link"], f"bob's 'the guide' is not drawn as a link: {formatted}"
    _follow_link(bob, msg.text_of(row), formatted["link"])

    # He forwards it to carol by her Kandro ID.
    msg.forward_to_id(bob, NEWS, "carol")

    # Carol's app has a chat with bob holding a card forwarded from alice:
    # alice's words, when she wrote them, and that bob passed them on.
    person.chat_row(carol, "bob")
    person.open_chat(carol, "bob")
    card = msg.forwarded_card(carol, NEWS)
    shown = msg.card_texts(card)
    assert shown["title"] == ["\u21aa Forwarded from alice"], shown
    assert shown["names"] == ["alice"], shown
    assert shown["texts"] == [NEWS] and len(shown["times"]) == 1, shown
    assert len(shown["footer"]) == 1 and shown["footer"][0].endswith(" \u00b7 bob"), shown
    assert person.mark_of(card) is None, "carol's card carries a delivery mark"
    # A forward carries the words without their formatting: nothing hidden
    # (the card reads the ending), no bold, no link.
    plain = _formatting(carol, msg.text_of(card), "carol-news")
    assert not plain["bold"] and not plain["link"], f"carol's card is formatted: {plain}"

    # Bob's own chat with carol shows the same card.
    person.open_chat(bob, "carol")
    mine_card = msg.forwarded_card(bob, NEWS)
    mine = msg.card_texts(mine_card)
    assert mine["title"] == shown["title"] and mine["names"] == shown["names"], mine
    assert mine["texts"] == [NEWS], mine
    plain = _formatting(bob, msg.text_of(mine_card), "bob-card")
    assert not plain["bold"] and not plain["link"], f"bob's card is formatted: {plain}"


GUIDE = "https://example.com/guide"
# Bold strokes are drawn wider: "Big news" against the middle of the plain
# words after it on its line.
BOLDER = 1.25


def _formatting(app, text_node, name):
    """How the words of `text_node` are drawn: whether its first two words
    ("Big news") have wider strokes than the plain words after them, and
    where a link is drawn (a screen position, or None)."""
    pixels = msg.text_pixels(app, text_node, name)
    widths = msg.stroke_widths(pixels)
    x, y = text_node.extents[:2]
    spot = msg.link_spot(pixels)
    bold = len(widths) >= 4 and min(widths[:2]) > BOLDER * sorted(widths[2:])[len(widths[2:]) // 2]
    app.world.log(f"{app.name}'s {name}: stroke widths {[round(w, 2) for w in widths]}, "
                  f"link at {spot}")
    return {"bold": bold, "link": spot and (x + spot[0], y + spot[1]), "widths": widths}


def _follow_link(app, text_node, spot):
    """Clicks the words drawn as a link: the app asks before it opens the
    link's address, which is the guide's; Cancel."""
    app.world.display.click(*spot)
    app.ui.wait(role="label", name="Open this link?")
    app.ui.wait(role="label", name=GUIDE, description="linkConfirm.address")
    app.ui.wait(role="push button", name="Cancel").click()
    app.ui.wait_gone(role="label", name="Open this link?")

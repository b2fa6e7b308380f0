"""The app walked through as a person uses it, with a screen reader's ears:
the settings pages' controls read by the names a person sees on them."""

from harness import person
from harness.scenario import scenario
from harness.wait import until


def _open_from_hub(app, title):
    """Opens the settings hub's row `title`, found by the name a screen
    reader reads for it; waits for its page's header."""
    person.open_tab(app, "Settings")
    app.ui.wait(role="list item", name=title).click()
    app.ui.wait(role="push button", name="Back")


def _back(app):
    app.ui.wait(role="push button", name="Back").click()


@scenario(accounts=("alice",))
def settings_pages_read_by_name(world):
    """alice goes through Settings by the names a screen reader reads: the hub's
    rows by their titles, the Appearance choices by name with the chosen one
    checked, Privacy's "Blocked" row, the Sounds page's volume slider as "Volume" and its events as
    rows she opens by their titles."""
    alice = world.app("alice").start(signed_in=True)

    _open_from_hub(alice, "Appearance")
    system = alice.ui.wait(role="list item", name="System")
    assert "checked" in system.states, f"System is the chosen appearance: {system.states}"
    alice.ui.wait(role="list item", name="Dark").click()
    until(lambda: "checked" in alice.ui.find(role="list item", name="Dark").states,
          "Dark to read as chosen")
    until(lambda: "checked" not in alice.ui.find(role="list item", name="System").states,
          "System to read as no longer chosen")
    alice.ui.wait(role="list item", name="System").click()
    until(lambda: "checked" in alice.ui.find(role="list item", name="System").states,
          "System to read as chosen again")
    alice.ui.wait(role="list item", name="Chat Wallpaper")
    _back(alice)

    _open_from_hub(alice, "Privacy")
    # The page's own row: the hub's "Blocked" row stays in the tree under it.
    alice.ui.wait(role="page tab", name="Privacy").wait(role="list item", name="Blocked").click()
    alice.ui.wait(role="label", name="Nobody is blocked")
    alice.ui.wait(role="push button", name="Done").click()
    alice.ui.wait_gone(role="label", name="Nobody is blocked")
    _back(alice)

    _open_from_hub(alice, "Sounds")
    alice.ui.wait(role="slider", name="Volume")
    alice.ui.wait(role="list item", name="Message Sent").click()
    alice.ui.wait(role="page tab", name="Message Sent")
    alice.ui.wait_gone(role="slider", name="Volume")
    _back(alice)
    alice.ui.wait(role="slider", name="Volume")


@scenario(accounts=("alice", "bob"))
def new_contact_from_the_named_plus_button(world):
    """alice adds bob to her contacts with the Contacts page's plus button,
    which a screen reader reads as "New Contact": the editor opens, and once
    she saved bob's Kandro ID his row is in her contacts."""
    alice = world.app("alice").start(signed_in=True)
    person.open_tab(alice, "Contacts")
    alice.ui.wait(role="label", name="No contacts yet")
    alice.ui.wait(role="push button", name="New Contact").click()
    alice.ui.wait(role="push button", name="Save")
    alice.ui.wait(role="text", description="Kandro ID").type("bob")
    alice.ui.wait(role="push button", name="Save").click()
    alice.ui.wait_gone(role="push button", name="Save")
    alice.ui.wait(role="list item", containing="bob")
    alice.ui.wait_gone(role="label", name="No contacts yet")

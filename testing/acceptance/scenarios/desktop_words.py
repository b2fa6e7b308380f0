"""The app speaks of a computer, its mouse and its network, not of a phone."""

import re

from harness import person
from harness.scenario import scenario

_PHONE_WORDS = re.compile(r"\b(Tap|tap|Tapping|tapping|phone|iPhone|[Cc]ellular|earpiece|"
                          r"Wi-Fi|Low Data Mode|above the keyboard)\b")


def _no_phone_words(app, where):
    said = [n.name for n in app.ui.find_all() if _PHONE_WORDS.search(n.name or "")]
    assert not said, f"{where} speaks of a phone: {said}"


@scenario(accounts=("alice",))
def pages_speak_of_a_computer(world):
    """alice's empty chat list and her Sounds and Data and Storage pages say
    "Click", "this computer" and "metered connection", never a touch
    gesture, phone hardware or a phone's network."""
    alice = world.app("alice").start(signed_in=True)
    ui = alice.ui
    ui.wait(role="label", name="Click + to start a new chat")
    _no_phone_words(alice, "the chat list")

    person.open_settings_row(alice, "Sounds")
    ui.wait(role="label", name=re.compile(r"this computer's default sound output\.$"))
    ui.wait(role="label", name="Click an event to choose its sound and vibration.")
    _no_phone_words(alice, "the Sounds page")
    ui.wait(role="push button", name="Back").click()

    person.open_settings_row(alice, "Data and Storage")
    ui.wait(name="Auto-download Videos on Metered Connections")
    _no_phone_words(alice, "the Data and Storage page")

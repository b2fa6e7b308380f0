"""The emoji picker's first opening in a real kandro under Xvfb (the
acceptance suite's world: the local server, a virtual screen, a session
bus), as a person opens it.

    testing/acceptance/run.sh --extra bench/app emoji_first_open

Alice, signed in, opens her chat with bob and clicks the composer's emoji
button for the first time since her app started. Prints the time from the
click until the grid shows its first emoji (the click and the accessibility
tree's update included). Goal: the grid shown at once.
"""

import time

from harness import person
from harness.scenario import scenario


def open_picker(world, app, label):
    button = app.ui.wait(role="push button", description="chatDetail.mediaPicker")
    clicked = time.monotonic()
    button.click()
    app.ui.wait(role="push button", description="mediaPicker.emojiButton", timeout=60)
    took = time.monotonic() - clicked
    line = f"{label}: first emoji shown {1000.0 * took:.0f} ms after the click"
    world.log(line)
    print(line, flush=True)
    return took


@scenario(accounts=("alice", "bob"), timeout=300)
def emoji_first_open(world):
    """The time until the emoji grid shows at its first opening."""
    alice = world.app("alice").start(signed_in=True)
    alice.bring_to_front()
    person.new_chat(alice, "bob")
    first = open_picker(world, alice, "first opening")
    summary = f"emoji grid: first emoji shown {1000.0 * first:.0f} ms after the first click"
    world.log(summary)
    print(summary, flush=True)

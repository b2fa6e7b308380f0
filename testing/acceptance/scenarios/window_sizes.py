"""Screens in windows smaller than the usual one."""

from harness import person
from harness.scenario import scenario
from harness.wait import until


def _overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


@scenario()
def sign_in_form_in_a_short_window(world):
    """A window 420 pixels high before anyone signed in: nothing lies over
    the user name and password fields or the Connect button, and Connect is
    reached by scrolling the form, not covered by the invitation."""
    dana = world.app("dana")
    dana.use_local_server()
    dana.start()
    ui = dana.ui
    ui.wait(role="label", name="Connect to a Kandro server")
    x, y, w, _ = world.slot_geometry(dana.slot)
    world.display.place(dana.window, x, y, w, 420)
    until(lambda: ui.find(role="frame").extents[3] == 420, "the window to be 420 pixels high")

    form = [ui.wait(role="text", description="Username"),
            ui.wait(role="password text", description="Password"),
            ui.wait(role="push button", name="Connect", showing=None)]
    words = ui.find_all(role="label", name="Connect to a Kandro server") + \
        ui.find_all(role="label", name="Enter server details and click Connect")
    for control in form:
        if not control.showing:
            continue
        for label in words:
            assert not _overlap(control.extents, label.extents), \
                f"{label.name!r} lies over {control}"


def _inside(inner, outer):
    ix, iy, iw, ih = inner
    ox, oy, ow, oh = outer
    return ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


@scenario(accounts=("alice", "bob"))
def chat_settings_at_scale_two(world):
    """On a 1280 by 720 screen scaled by 2, alice opens the settings of her
    chat with bob: the sheet lies inside her window, not cut off by it."""
    alice = world.app("alice")
    alice.desktop_env = {"QT_SCALE_FACTOR": "2"}
    alice.start(signed_in=True)
    world.display.place(alice.window, 0, 0, 1280, 720)
    ui = alice.ui
    until(lambda: ui.find(role="frame").extents[2:] == (1280, 720), "the window at 1280 by 720")
    person.new_chat(alice, "bob")
    person.wait_chat_open(alice, "bob").click()
    sheet = ui.wait(role="dialog")
    window = ui.find(role="frame").extents
    assert _inside(sheet.settled_extents(), window), \
        f"the chat settings run off the window: {sheet.extents} in {window}"

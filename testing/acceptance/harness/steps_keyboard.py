"""A person at the keyboard alone: keys pressed into the window in front
(xdotool, no pointer), and where the keyboard focus is, as a screen reader
tells it (the node in the "focused" state).

    from harness import steps_keyboard as keyboard
    keyboard.press(alice, "Tab")
    node = keyboard.focused(alice)
    keyboard.tab_to(alice, lambda n: n.name == "Accept", within=sheet)
    assert keyboard.inside(node, sheet)
    with keyboard.keys_only(world):   # any pointer event fails the scenario
        ...
"""

import contextlib

from .wait import DEFAULT_TIMEOUT, Timeout, until


def press(app, *keys):
    """Presses keys ("Tab", "shift+Tab", "space", "ctrl+Return") into the
    app's window, which comes to the front first."""
    app.bring_to_front()
    app.world.log(f"{app.name} presses {' '.join(keys)}")
    app.world.display.key(*keys)


def type_text(app, text):
    """Types `text` wherever the app's keyboard focus is."""
    app.bring_to_front()
    app.world.log(f"{app.name} types {text!r}")
    app.world.display.type(text)


def focused(app):
    """The showing node that has the keyboard focus, or None. (Qt reports
    the focus scopes around it, a sheet for one, as focused too: the node
    is the innermost.)"""
    nodes = app.ui.find_all(states={"focused"})
    inner = [n for n in nodes if not any(o.acc is not n.acc and n._holds(o.acc) for o in nodes)]
    return inner[-1] if inner else None


def wait_focused(app, probe, what, timeout=DEFAULT_TIMEOUT):
    """Waits until the focused node passes `probe`; returns it."""
    def ok():
        node = focused(app)
        return node if node is not None and probe(node) else None
    return until(ok, f"the keyboard focus of {app.name} on {what}", timeout=timeout,
                 describe=lambda _: f"the focus is on {focused(app)}")


def inside(node, container):
    """True when `node` is `container` or lies inside it."""
    return node is not None and container._holds(node.acc)


def tab_to(app, probe, key="Tab", limit=12, within=None):
    """Presses `key` until the focused node passes `probe`, at most `limit`
    times; returns that node, or None when it never came. With `within`,
    every node the focus passes must lie inside it."""
    for _ in range(limit):
        node = step(app, key)
        if within is not None:
            assert inside(node, within), f"{key} took the focus out of {within} to {node}"
        if node is not None and probe(node):
            return node
    return None


def step(app, key):
    """Presses `key` once and returns the focused node once the focus has
    moved (or, when it stays a moment, the node it stays on)."""
    before = focused(app)
    press(app, key)
    try:
        return until(lambda: _moved(app, before), f"the keyboard focus of {app.name} to move on "
                     f"{key}", timeout=1.5)
    except Timeout:  # one control alone keeps the focus
        return focused(app)


def _moved(app, before):
    node = focused(app)
    if node is None or (before is not None and node.acc is before.acc):
        return None
    return node


def holds_focus(app, container, presses=8):
    """Tab `presses` times, then Shift+Tab as often: the focus never
    leaves `container`. Returns the names of the controls it passed."""
    passed = []
    for key in ("Tab", "shift+Tab"):
        for _ in range(presses):
            node = step(app, key)
            assert inside(node, container), f"{key} took the focus out of {container} to {node}"
            passed.append(node.name or node.description or node.role)
    return passed


@contextlib.contextmanager
def keys_only(world):
    """Within it the display takes no pointer event: a step that would click
    or move the pointer fails, so that what passes is done with the keys
    alone."""
    display = world.display

    def refused(*args, **kwargs):
        raise AssertionError(f"a pointer event at the keyboard alone: {args}")
    display.click = refused
    try:
        yield
    finally:
        del display.click

"""Driving an app the way assistive technology does: through its
accessibility tree on the AT-SPI bus.

A `Node` is one accessible object (a button, a label, a text field, a list
item, a dialog...). Controls are found by role and accessible name, never by
position in the tree or by the app's inner object names:

    ui = app.ui                      # the app's root Node
    ui.wait(role="push button", name="Connect").click()
    field = ui.wait(role="text", description="Search")
    field.type("bob")                # focuses it, then types with xdotool
    ui.wait_text("typing…")          # any showing node whose name or text has it
    ui.wait_gone(role="dialog", name="Encryption Is On")

Matching (keyword arguments of `find`, `find_all`, `wait`, `wait_gone`):
  role         the AT-SPI role name ("push button", "text", "label",
               "check box", "list item", "dialog", "frame", "page tab", ...)
  name, description, text
               a str (equal), a compiled regex (search) or a callable
  states       state names that must all be set ("checked", "focused",
               "selected", "showing", ...). Qt 6.4 reports Quick controls as
               "enabled" even while they are disabled: do not rely on it.
  containing   a str, regex or callable matched against the names of the
               node's showing descendants (a list row by the texts in it)
  showing      True (the default): only what is on screen; None: anything
  where        a callable taking the Node, for anything else

Every read goes to the app (the client-side cache is off), so a value read
is the value the app has now.
"""

import re

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

from .wait import DEFAULT_TIMEOUT, Timeout, note, until  # noqa: E402

Atspi.set_timeout(10000, 30000)


def _matches(pattern, value):
    if pattern is None:
        return True
    if isinstance(pattern, re.Pattern):
        return value is not None and pattern.search(value) is not None
    if callable(pattern):
        return bool(pattern(value))
    return value == pattern


_QUERY_KEYS = ("role", "name", "description", "text", "states", "containing", "where")


def _query(role, name, query):
    unknown = set(query) - set(_QUERY_KEYS)
    if unknown:
        raise TypeError(f"unknown query keys {sorted(unknown)}; known: {_QUERY_KEYS}")
    q = dict(query)
    if role is not None:
        q["role"] = role
    if name is not None:
        q["name"] = name
    return q


def _describe_query(q):
    parts = [f"{k}={v.pattern!r}" if isinstance(v, re.Pattern) else
             f"{k}=<function>" if callable(v) else f"{k}={v!r}"
             for k, v in q.items() if v is not None and k != "showing"]
    return "(" + ", ".join(parts) + ")"


class Node:
    """One accessible object of an app. `driver` gives the pointer and
    keyboard (the world's display) and the app's window focus."""

    def __init__(self, acc, driver):
        self.acc = acc
        self.driver = driver

    # --- what a screen reader reads ----------------------------------------

    @property
    def role(self):
        return self.acc.getRoleName()

    @property
    def name(self):
        return self.acc.name or ""

    @property
    def description(self):
        return self.acc.description or ""

    @property
    def text(self):
        """The text of a text control (what is typed in it), else the name."""
        try:
            t = self.acc.queryText()
        except NotImplementedError:
            return self.name
        value = t.getText(0, -1)
        return value if value or self.role in ("text", "password text", "entry") else self.name

    @property
    def states(self):
        return {pyatspi.stateToString(s) for s in self.acc.getState().getStates()}

    @property
    def showing(self):
        return self.acc.getState().contains(pyatspi.STATE_SHOWING)

    @property
    def checked(self):
        return "checked" in self.states

    @property
    def extents(self):
        """(x, y, width, height) on the screen."""
        e = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        k = self.driver.scale
        return (round(e.x * k), round(e.y * k), round(e.width * k), round(e.height * k))

    @property
    def actions(self):
        try:
            a = self.acc.queryAction()
        except NotImplementedError:
            return []
        return [a.getName(i) for i in range(a.nActions)]

    def children(self):
        out = []
        for i in range(self.acc.childCount):
            c = self.acc.getChildAtIndex(i)
            if c is not None:
                out.append(Node(c, self.driver))
        return out

    @property
    def parent(self):
        p = self.acc.parent
        return Node(p, self.driver) if p is not None else None

    # --- what a person does --------------------------------------------------

    def do_action(self, action):
        a = self.acc.queryAction()
        names = [a.getName(i) for i in range(a.nActions)]
        if action not in names:
            raise AssertionError(f"{self} has no action {action!r} (it has {names})")
        a.doAction(names.index(action))

    def press(self):
        """Presses the control as a person does: a click in its middle.
        (Qt 6.4 lists a Press action on its Quick buttons, but doing it
        does not trigger them; `do_action` is there for actions that work.)"""
        return self.click()

    def click(self, button=1, timeout=10):
        """Clicks the middle of the control with the mouse, in its window in
        front. As for a person, the control must be the thing at that point:
        while something else covers it (a sheet still closing, a menu), the
        click waits; when it stays covered, that is a failure."""
        window = self.window()
        self.driver.bring_to_front(window)
        x, y, w, h = self.settled_extents()
        cx, cy = x + w // 2, y + h // 2
        hit = {}

        def uncovered():
            acc = window.acc.queryComponent().getAccessibleAtPoint(
                *self.driver.bus_point(cx, cy), pyatspi.DESKTOP_COORDS)
            hit["node"] = acc
            # The point is the control's, or one of its parts', or belongs
            # to an ancestor only (the control is no hit-test target of its
            # own): nothing that a person could see lies over it.
            return acc is not None and (self._holds(acc) or Node(acc, self.driver)._holds(self.acc))
        try:
            until(uncovered, f"{self} to be uncovered at {cx},{cy}", timeout=timeout)
        except Timeout:
            acc = hit.get("node")
            raise AssertionError(f"{self} is covered at {cx},{cy} by "
                                 f"{Node(acc, self.driver) if acc else 'nothing'}")
        note(f"{self.driver.label}: click {self} at {cx},{cy}")
        self.driver.display.click(cx, cy, button)
        return self

    def settled_extents(self, timeout=10):
        """The control's place once it has stopped moving: a page that slides
        in takes no clicks until it is there, for a person neither."""
        seen = []

        def still():
            e = self.extents
            seen.append(e)
            return e[2] > 0 and e[3] > 0 and len(seen) > 1 and seen[-2] == e
        try:
            until(still, f"{self} to stand still on the screen", timeout=timeout, interval=0.12)
        except Timeout:
            raise AssertionError(f"{self} has no steady place on the screen: {seen[-3:]}")
        return seen[-1]

    def uncovered(self):
        """True when nothing lies over the middle of the control, as a person
        sees it (see `click`)."""
        x, y, w, h = self.extents
        if w <= 0 or h <= 0:
            return False
        acc = self.window().acc.queryComponent().getAccessibleAtPoint(
            *self.driver.bus_point(x + w // 2, y + h // 2), pyatspi.DESKTOP_COORDS)
        return acc is not None and (self._holds(acc) or Node(acc, self.driver)._holds(self.acc))

    def _holds(self, acc):
        """True when `acc` is this node or lies inside it."""
        while acc is not None:
            if acc is self.acc:
                return True
            acc = acc.get_parent()
        return False

    def window(self):
        """The top-level window (frame) this node is in."""
        node = self.acc
        while True:
            parent = node.get_parent()
            if parent is None or parent.getRoleName() == "application":
                return Node(node, self.driver)
            node = parent

    def focus(self):
        """Gives the control the keyboard focus (in the window in front) and
        waits until it says it has it."""
        self.driver.bring_to_front(self.window())
        if "focused" in self.states:
            return self
        if "SetFocus" in self.actions:
            self.do_action("SetFocus")
        else:
            self.acc.queryComponent().grabFocus()
        try:
            until(lambda: "focused" in self.states, f"{self} to take the focus", timeout=5)
        except Timeout:
            # Some controls take the focus only from a click, as for a person.
            self.click()
            until(lambda: "focused" in self.states, f"{self} to take the focus", timeout=10)
        return self

    def type(self, text, clear=False):
        """Focuses the control and types `text` into it with the keyboard.
        With `clear`, what it held is selected and typed over first."""
        self.focus()
        if clear:
            self.driver.display.key("ctrl+a")
            self.driver.display.key("BackSpace")
        if text:
            note(f"{self.driver.label}: type {text!r} into {self}")
            self.driver.display.type(text)
        return self

    def key(self, *keys):
        """Presses keys (xdotool names: "Return", "ctrl+a") with this control
        focused."""
        self.focus()
        self.driver.display.key(*keys)
        return self

    # --- finding -------------------------------------------------------------

    def _accepts(self, q):
        if q.get("role") is not None and self.role != q["role"]:
            return False
        if not _matches(q.get("name"), self.name):
            return False
        if not _matches(q.get("description"), self.description):
            return False
        if q.get("text") is not None and not _matches(q["text"], self.text):
            return False
        states = q.get("states")
        if states:
            have = self.states
            if any(s not in have for s in ([states] if isinstance(states, str) else states)):
                return False
        where = q.get("where")
        if where is not None and not where(self):
            return False
        containing = q.get("containing")
        if containing is not None and not any(
                _matches(containing, d.name) for d in self._walk(True)):
            return False
        return True

    def _walk(self, showing):
        """Depth first, this node's descendants; with `showing`, subtrees that
        are not on screen are left out."""
        stack = list(reversed(self.children()))
        while stack:
            node = stack.pop()
            try:
                if showing and not node.showing:
                    continue
            except Exception:  # noqa: BLE001 - gone while walking
                continue
            yield node
            try:
                stack.extend(reversed(node.children()))
            except Exception:  # noqa: BLE001
                continue

    def find_all(self, role=None, name=None, showing=True, **query):
        """Every matching descendant (see the module's matching keys)."""
        q = _query(role, name, query)
        found = []
        for node in self._walk(showing):
            try:
                if node._accepts(q):
                    found.append(node)
            except Exception:  # noqa: BLE001 - gone while read
                continue
        return found

    def find(self, role=None, name=None, showing=True, **query):
        """The first matching descendant, or None."""
        q = _query(role, name, query)
        for node in self._walk(showing):
            try:
                if node._accepts(q):
                    return node
            except Exception:  # noqa: BLE001
                continue
        return None

    def wait(self, role=None, name=None, showing=True, timeout=DEFAULT_TIMEOUT, **query):
        """Waits until a matching descendant shows and returns it."""
        q = _query(role, name, query)
        return until(lambda: self.find(showing=showing, **q),
                     f"{_describe_query(q)} in {self.driver.label}", timeout=timeout,
                     describe=lambda _: self.driver.summary())

    def wait_gone(self, role=None, name=None, timeout=DEFAULT_TIMEOUT, **query):
        """Waits until no matching descendant shows any more."""
        q = _query(role, name, query)
        until(lambda: self.find(**q) is None,
              f"{_describe_query(q)} to leave the screen of {self.driver.label}", timeout=timeout,
              describe=lambda _: self.driver.summary())

    def wait_text(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until some showing node's name or text contains `text` (a
        str) or matches it (a regex), and returns that node."""
        pattern = text if isinstance(text, re.Pattern) else re.compile(re.escape(text))

        def has(node):
            return pattern.search(node.name) is not None or (
                node.role in ("text", "paragraph", "entry") and pattern.search(node.text))
        return until(lambda: self.find(where=has), f"the text {pattern.pattern!r} in "
                     f"{self.driver.label}", timeout=timeout,
                     describe=lambda _: self.driver.summary())

    def wait_no_text(self, text, timeout=DEFAULT_TIMEOUT):
        pattern = text if isinstance(text, re.Pattern) else re.compile(re.escape(text))
        until(lambda: self.find(where=lambda n: pattern.search(n.name) is not None) is None,
              f"the text {pattern.pattern!r} to leave {self.driver.label}", timeout=timeout,
              describe=lambda _: self.driver.summary())

    def wait_for(self, probe, what, timeout=DEFAULT_TIMEOUT):
        """Waits until `probe(self)` is truthy (a state of this node: checked,
        enabled, a text) and returns its value."""
        return until(lambda: probe(self), f"{what} ({self})", timeout=timeout)

    # --- reports -------------------------------------------------------------

    def dump(self, showing=False, depth=0, limit=4000):
        """The subtree as indented lines: role 'name' [description] {states}
        @extents text=..."""
        lines = []

        def visit(node, depth):
            if len(lines) >= limit:
                return
            try:
                line = f"{'  ' * depth}{node.role} {node.name!r}"
                if node.description:
                    line += f" [{node.description!r}]"
                states = node.states
                st = sorted(states - {"enabled", "sensitive", "visible"})
                if "enabled" not in states:
                    st.append("DISABLED")
                line += " {" + ",".join(st) + "}"
                try:
                    line += " @%d,%d %dx%d" % node.extents
                except Exception:  # noqa: BLE001
                    pass
                if node.role in ("text", "password text", "entry", "paragraph"):
                    line += f" text={node.text!r}"
                lines.append(line)
                if showing and depth > 0 and not node.showing:
                    return
                for c in node.children():
                    visit(c, depth + 1)
            except Exception as e:  # noqa: BLE001
                lines.append(f"{'  ' * depth}(gone: {e})")
        visit(self, depth)
        return "\n".join(lines)

    def __repr__(self):
        try:
            return f"<{self.role} {self.name!r}>"
        except Exception:  # noqa: BLE001
            return "<gone>"


class AppDriver:
    """The accessibility tree of one app process, with the display and the
    window focus that pointer and keyboard actions need."""

    def __init__(self, display, pid, label, bring_to_front):
        self.display = display
        self.pid = pid
        self.label = label
        self.bring_to_front = bring_to_front
        # The app's QT_SCALE_FACTOR: Qt 6.4 gives places on the bus in its
        # unscaled pixels, the screen has them scaled.
        self.scale = 1.0
        self._root = None

    def bus_point(self, x, y):
        """A point on the screen as the app's accessibility bus names it."""
        return (round(x / self.scale), round(y / self.scale))

    def root(self, timeout=DEFAULT_TIMEOUT):
        if self._root is None:
            self._root = until(self._find_app, f"{self.label} on the accessibility bus",
                               timeout=timeout)
        return self._root

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            try:
                if app.get_process_id() == self.pid:
                    # Read every value from the app, never from a cache that
                    # only events (which nobody pumps here) would update.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return Node(app, self)
            except Exception:  # noqa: BLE001 - an app that just left
                continue
        return None

    def summary(self, limit=60):
        """The texts on screen, for failure messages."""
        try:
            names = []
            for node in self.root(timeout=1)._walk(True):
                try:
                    if node.name:
                        names.append(f"{node.role} {node.name!r}")
                    elif node.role in ("text", "entry") and node.text:
                        names.append(f"text={node.text!r}")
                except Exception:  # noqa: BLE001
                    continue
                if len(names) >= limit:
                    names.append("...")
                    break
            return "on screen: " + "; ".join(names)
        except Exception as e:  # noqa: BLE001
            return f"(no tree: {e})"


def wait_all(*probes, timeout=DEFAULT_TIMEOUT):
    """Waits until every probe holds at once; returns their values."""
    values = []

    def all_hold():
        values.clear()
        for p in probes:
            v = p()
            if not v:
                return False
            values.append(v)
        return True
    until(all_hold, "all of several states", timeout=timeout)
    return values


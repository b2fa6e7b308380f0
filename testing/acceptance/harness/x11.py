"""The X display of a world (Xvfb) and what a person's mouse and keyboard do
on it (xdotool), plus screenshots (imagemagick's `import`).

There is no window manager: windows open at (0, 0) without decorations and
nobody gives them the keyboard focus, so the harness places them and focuses
the window a person would be looking at before typing into it.
"""

import os
import select
import time

from . import procs
from .wait import until


class Display:
    """An Xvfb server. Its number is picked by Xvfb itself (-displayfd), so
    parallel worlds never take the same lock file in /tmp."""

    def __init__(self, processes, width, height):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        try:
            # No autorepeat (-r): xdotool presses and lets go of each key
            # as a person taps it, but on a loaded machine it may be kept
            # from letting go for longer than the repeat delay, and the key
            # would be typed twice (a password one letter too long).
            self.proc = processes.start(
                "xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                         f"{width}x{height}x24", "-nolisten", "tcp", "-noreset", "-ac", "-r"],
                pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 30
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not self.proc.running():
                    raise RuntimeError("Xvfb did not start: " + self.proc.log_text())
                ready, _, _ = select.select([read_end], [], [], left)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        raise RuntimeError("Xvfb did not start: " + self.proc.log_text())
                    number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.name = ":" + number.decode().strip()
        self.env = {"DISPLAY": self.name}

    def xdotool(self, *args, check=True, timeout=30):
        env = dict(os.environ, DISPLAY=self.name)
        return procs.run(["xdotool", *map(str, args)], env=env, check=check, timeout=timeout)

    # --- windows -----------------------------------------------------------

    def windows_of(self, pid):
        """The mapped top-level windows of process `pid` (ids as ints)."""
        done = self.xdotool("search", "--onlyvisible", "--pid", pid, check=False)
        return [int(w) for w in done.stdout.split()]

    def window_geometries(self, pid):
        """The place and size of each mapped top-level window of process
        `pid`. A window that closes between the search and the query (a call
        window ending, a menu going) is left out rather than failing."""
        found = {}
        for window in self.windows_of(pid):
            done = self.xdotool("getwindowgeometry", "--shell", window, check=False)
            if done.returncode == 0:
                found[window] = self._parse_geometry(done.stdout)
        return found

    def geometry(self, window):
        return self._parse_geometry(self.xdotool("getwindowgeometry", "--shell", window).stdout)

    @staticmethod
    def _parse_geometry(out):
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def place(self, window, x, y, width, height):
        """Moves and sizes a window and waits until the server says it is there."""
        self.xdotool("windowsize", window, width, height)
        self.xdotool("windowmove", window, x, y)
        until(lambda: self.geometry(window) == (x, y, width, height),
              f"window {window} at {x},{y} {width}x{height}", timeout=10)

    def focus(self, window):
        """Gives the keyboard focus to `window`, as a click on its title bar
        would under a window manager; the app then counts as in front."""
        self.xdotool("windowraise", window)
        self.xdotool("windowfocus", "--sync", window)

    def focused_window(self):
        done = self.xdotool("getwindowfocus", "-f", check=False)
        try:
            return int(done.stdout.strip())
        except ValueError:
            return None

    # --- pointer and keyboard ----------------------------------------------

    def pointer(self):
        out = self.xdotool("getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def click(self, x, y, button=1):
        # Not `mousemove --sync`: it waits for a motion event, which never
        # comes when the pointer stands there already.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", x, y)
            until(lambda: self.pointer() == (x, y), f"the pointer at {x},{y}", timeout=10)
        self.xdotool("click", button)

    def type(self, text, delay_ms=12):
        """Types `text` into the focused window, key by key."""
        # Lines one by one: a newline would be typed as Return.
        self.xdotool("type", "--delay", delay_ms, "--", text, timeout=60 + len(text) * 0.1)

    def key(self, *keys):
        """Presses key combinations, e.g. key("ctrl+a"), key("Return")."""
        self.xdotool("key", "--delay", 20, *keys)

    # --- pictures ----------------------------------------------------------

    def screenshot(self, path, window=None):
        env = dict(os.environ, DISPLAY=self.name)
        target = "root" if window is None else str(window)
        return procs.run(["import", "-window", target, path], env=env, check=False, timeout=30)

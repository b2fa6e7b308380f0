"""Steps of the share tool: what the desktop does with "Send with Kandro"
(`kandro-share`, its .desktop entry's command), and its "Send to" sheet.

    sheet = share.open_sheet(alice, [path])   # the sheet of the tool, on screen
    sheet.pick("bob")                         # the chat's row; the tool ends
    sheet.wait_exit()                         # its exit status
"""

from .atspi import AppDriver
from .procs import wait_for_exit
from .wait import DEFAULT_TIMEOUT, until


class ShareSheet:
    """The running tool and its sheet."""

    def __init__(self, app, proc, timeout=DEFAULT_TIMEOUT):
        self.app = app
        self.proc = proc
        display = app.world.display
        self.driver = AppDriver(display, proc.pid, f"{app.name}'s share sheet", self.bring_to_front)
        self.ui = self.driver.root(timeout=timeout)
        self.frame = self.ui.wait(role="frame", name="Send with Kandro", timeout=timeout)
        self.window = until(lambda: next(iter(display.windows_of(proc.pid)), None),
                            "the share sheet's window", timeout=timeout)

    def bring_to_front(self, frame=None):
        display = self.app.world.display
        if display.focused_window() != self.window:
            display.focus(self.window)
        until(lambda: "active" in self.frame.states, "the share sheet to become active",
              timeout=15)

    def pick(self, title):
        """Clicks the chat `title` in the sheet's list."""
        self.ui.wait(role="list item", name=title).click()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The tool's exit status once it has ended."""
        until(lambda: wait_for_exit(self.proc, 0), "the share tool to end", timeout=timeout,
              describe=lambda _: self.proc.log_text())
        return self.proc.popen.returncode


def open_sheet(app, items):
    """Hands `items` (paths or links) to `kandro-share` as the desktop does
    for `app`'s user, with the app's data folder; returns its sheet once it
    shows."""
    world = app.world
    proc = world.processes.start("share", [world.programs["share"], "--data-dir", app.data_dir,
                                           *items], env=app.env(), log_name=f"share-{app.name}")
    return ShareSheet(app, proc)

"""Steps of the share tool: what the desktop does with "Send with Kandro"
(`kandro-share`, its .desktop entry's command), and its "Send to" sheet.

    sheet = share.open_sheet(alice, [path])   # the sheet of the tool, on screen
    sheet.pick("bob")                         # the chat's row; the tool ends
    sheet.wait_exit()                         # its exit status
    sheet.wait_refused(reason)                # a share refused: "Not shared" and why
    sheet.close()                             # its Close (Escape, the window's close)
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

    def wait_refused(self, reason, timeout=DEFAULT_TIMEOUT):
        """Waits until the sheet shows that nothing was shared, and `reason`."""
        self.ui.wait(role="label", name="Not shared", timeout=timeout)
        return self.ui.wait(role="label", name=reason, timeout=timeout)

    def close(self):
        """Clicks the sheet's Close, which a failed share offers in place of
        Cancel."""
        self.ui.wait(role="push button", name="Close").click()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The tool's exit status once it has ended."""
        until(lambda: wait_for_exit(self.proc, 0), "the share tool to end", timeout=timeout,
              describe=lambda _: self.proc.log_text())
        return self.proc.popen.returncode


def open_sheet(app, items, stdin_path=None):
    """Hands `items` (paths or links; "-" for a text read from the file
    `stdin_path`, as another program pipes one in) to `kandro-share` as the
    desktop does for `app`'s user, with the app's data folder; returns its
    sheet once it shows."""
    world = app.world
    argv = [world.programs["share"], "--data-dir", app.data_dir, *items]
    if stdin_path is None:
        proc = world.processes.start("share", argv, env=app.env(), log_name=f"share-{app.name}")
    else:
        with open(stdin_path, "rb") as stdin:
            proc = world.processes.start("share", argv, env=app.env(), stdin=stdin,
                                         log_name=f"share-{app.name}")
    return ShareSheet(app, proc)

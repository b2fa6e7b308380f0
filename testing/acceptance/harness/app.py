"""One `kandro` process as a person runs it: its own data folder, HOME,
runtime folder and sound server, its window in its own place on the screen,
driven through its accessibility tree.

    alice = world.app("alice")            # not started yet
    alice.start(signed_in=True)           # signed in ahead, first-run prompts passed
    alice.ui.wait(role="push button", description="tab.settings").click()
    alice.quit()                          # the app's own Quit
    alice.start()                         # the same data, again
    alice.quit(); alice.reinstall()       # data gone, keys kept: history fetched anew
    alice.start(); alice.pass_first_run_prompts()

The app is started with --data-dir (so it keeps settings, data and cache
under it) and without a keyring on its session bus, so its secrets go to
the owner-only file store in that folder, where kandro-dev-sign-in writes a
session for it.
"""

import os
import shutil
import signal
import time

from . import procs
from .atspi import AppDriver
from .audio import Sound
from .server import ADDRESS
from .wait import Timeout, until

# Where the app's saved connection settings live, under --data-dir.
_SETTINGS = ("config", "kandro", "kandro.ini")


class App:
    def __init__(self, world, name, slot):
        self.world = world
        self.name = name
        self.slot = slot
        self.folder = os.path.join(world.dir, "apps", name)
        self.data_dir = os.path.join(self.folder, "data")
        self.home = os.path.join(self.folder, "home")
        self.runtime = os.path.join(self.folder, "run")
        for d in (self.data_dir, self.home):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.sound = Sound(world.processes, os.path.join(self.folder, "sound"), name)
        self.proc = None
        self.window = None
        self._driver = None
        self._launches = 0
        # The transport the app is set to when it is pointed at the server:
        # "auto", or one of "quic", "ws", "h2", "h3", "grpc"; and the server's
        # address, "localhost" (each transport on its default port) unless a
        # scenario names a port (the local server's HTTP/3 has one of its own).
        self.transport = "auto"
        self.server_address = "localhost"
        # Settings of the desktop for this app's next start, such as
        # {"QT_SCALE_FACTOR": "2"} for a screen scaled up.
        self.desktop_env = {}
        # Whether the app gives the harness its controls' ids (see start).
        self.ids = True

    # --- set-up before start -------------------------------------------------

    @property
    def settings_file(self):
        return os.path.join(self.data_dir, *_SETTINGS)

    @property
    def keychain_file(self):
        return os.path.join(self.data_dir, "data", "kandro", "keychain.json")

    @property
    def downloads(self):
        """Where the app saves the files it downloads for this person (its
        documents folder's kandro-downloads)."""
        return os.path.join(self.home, "Documents", "kandro-downloads")

    def set_setting(self, key, value):
        """Sets one key of the app's settings file (as ./run.sh does for its
        server and user), before the app starts."""
        path = self.settings_file
        os.makedirs(os.path.dirname(path), exist_ok=True)
        lines = []
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        if "[General]" not in lines:
            lines.insert(0, "[General]")
        text = f"{key}={value}"
        for i, line in enumerate(lines):
            if line.startswith(key + "="):
                lines[i] = text
                break
        else:
            lines.insert(lines.index("[General]") + 1, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def use_local_server(self, user=None):
        """Points the app at the world's server, as ./run.sh does: server
        "localhost" with TLS checks skipped (the server's certificate is made
        at its start), the transport of `self.transport` (automatic unless a
        scenario chose one); with `user`, that user id filled
        in and the app connecting at start."""
        self.set_setting("kandro_saved_addr", self.server_address)
        self.set_setting("kandro_saved_skipTls", "true")
        self.set_setting("kandro_saved_transport", self.transport)
        if user is not None:
            self.set_setting("kandro_saved_selfId", user)
            self.set_setting("kandro_auto_connect", "true")

    def sign_in_ahead(self, user, password=None):
        """Stores a session for `user` where the app finds it at start (the
        kandro-dev-sign-in tool, as ./run.sh does)."""
        password = password or self.world.password(user)
        self.use_local_server(user)
        # An app used before: its offer to protect the chats with a recovery
        # phrase was answered "Later" just now (it comes back in a week).
        self.set_setting("protectChatsOfferedAt", f"{time.time():.0f}")
        procs.run([self.world.programs["sign-in"], "--server", ADDRESS, "--user", user,
                   "--keychain", self.keychain_file], input=password + "\n", timeout=60)

    def reinstall(self):
        """What installing the app again leaves (the app must not run): its
        data, settings and cache are gone, its secrets stay where the
        desktop's keyring keeps them (here the keychain file), and it is
        pointed at the server again, signed in. The app then fetches its
        history afresh."""
        if self.running():
            raise AssertionError(f"{self.name}'s app runs: quit it before reinstalling")
        with open(self.keychain_file, "rb") as f:
            keychain = f.read()
        shutil.rmtree(self.data_dir)
        os.makedirs(os.path.dirname(self.keychain_file))
        with open(os.open(self.keychain_file, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as f:
            f.write(keychain)
        self.use_local_server(self.name)
        self.set_setting("protectChatsOfferedAt", f"{time.time():.0f}")
        self.world.log(f"{self.name}'s app is installed again")

    # --- the process ---------------------------------------------------------

    def env(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
            "TZ": os.environ.get("TZ", "UTC"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            # llvmpipe draws the Qt Quick scene; a few threads are plenty and
            # leave the machine to the other apps of the world.
            "LP_NUM_THREADS": "2",
        }
        # Each control's id as its accessible description, where the steps
        # find it; without, the app shows a screen reader what a person's
        # would read and nothing else.
        if self.ids:
            env["KANDRO_ACCESSIBLE_IDS"] = "1"
        env.update(self.world.display.env)
        env.update(self.world.bus.env)
        env.update(self.sound.env)
        env.update(self.desktop_env)
        # The sanitizers' options, and Qt's diagnostics of what the scene
        # graph draws (a benchmark looking for what keeps a window busy).
        for key in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "QT_LOGGING_RULES",
                    "QSG_RENDER_TIMING", "QSG_INFO", "QT_MESSAGE_PATTERN"):
            if key in os.environ:
                env[key] = os.environ[key]
        return env

    def start(self, signed_in=False, link=None, hidden=False, first_run=True, transport=None,
              ids=True):
        """Starts the app and waits until its window is on screen, in its
        place. With `signed_in`, a session is stored for the user of this
        name first and, with `first_run`, the prompts of a first start (the
        terms, the encryption notice) are answered as a person would, so the
        app ends at its chat list. With `transport` ("ws", "h2", "h3",
        "quic", "grpc"), the app's connection settings name it instead of
        the automatic choice. With `ids` false the app gives its controls
        no ids, as it does for a person: only steps that find controls by
        their names and roles can drive it."""
        if self.running():
            raise AssertionError(f"{self.name}'s app runs already")
        if signed_in:
            self.sign_in_ahead(self.name)
        if transport is not None:
            self.set_setting("kandro_saved_transport", transport)
        argv = [self.world.programs["kandro"], "--data-dir", self.data_dir]
        if hidden:
            argv.append("--hidden")
        if link:
            argv.append(link)
        self._launches += 1
        self.ids = ids
        self.world.log(f"{self.name}'s app starts")
        self.proc = self.world.processes.start(
            f"app-{self.name}", argv, env=self.env(),
            log_name=f"app-{self.name}" + ("" if self._launches == 1 else f"-{self._launches}"))
        self._driver = AppDriver(self.world.display, self.proc.pid, f"{self.name}'s app",
                                 self.bring_to_front)
        self._driver.scale = float(self.desktop_env.get("QT_SCALE_FACTOR", "1"))
        self._driver.root(timeout=60)
        if not hidden:
            self.window = until(self._main_window, f"{self.name}'s window", timeout=60)
            self.place()
        if signed_in and first_run:
            self.pass_first_run_prompts()
        return self

    def wait_window(self, timeout=60):
        """For an app started hidden: waits until its main window shows (it
        does not take the keyboard focus), and puts it in its place."""
        self.window = until(self._main_window, f"{self.name}'s window to show", timeout=timeout)
        self.place()
        return self.window

    def _main_window(self):
        if not self.running():
            raise AssertionError(f"{self.name}'s app ended: {self.proc.log_text()[-3000:]}")
        sizes = self.world.display.window_geometries(self.proc.pid)
        if not sizes:
            return None
        return max(sizes, key=lambda w: sizes[w][2] * sizes[w][3])

    def place(self):
        """Puts the window in this app's column of the screen and waits until
        its accessibility tree knows the new place."""
        x, y, w, h = self.world.slot_geometry(self.slot)
        self.world.display.place(self.window, x, y, w, h)

        def frame_moved():
            frame = self.ui.find(role="frame")
            return frame is not None and frame.extents[:2] == (x, y)
        until(frame_moved, f"{self.name}'s window to report its place", timeout=20)

    def running(self):
        return self.proc is not None and self.proc.running()

    @property
    def pid(self):
        return self.proc.pid if self.proc else None

    @property
    def ui(self):
        """The root of the app's accessibility tree (a Node)."""
        if self._driver is None:
            raise AssertionError(f"{self.name}'s app has not been started")
        return self._driver.root()

    def bring_to_front(self, frame=None):
        """Gives the app's window the keyboard focus, as a person clicking it
        would: the app counts as in front, the others behind. With `frame`
        (the top-level node of a control, such as the app's call window),
        that window is raised and focused instead; popups and menus count as
        the main window's."""
        if self.window is None:
            return
        target = self.window
        if frame is not None and frame.role == "frame":
            target = self._window_of(frame) or self.window
        if self.world.display.focused_window() != target:
            self.world.display.focus(target)
            if target == self.window:
                until(lambda: self.ui.find(role="frame", states={"active"}) is not None,
                      f"{self.name}'s window to become active", timeout=15)
            else:
                until(lambda: "active" in frame.states,
                      f"{self.name}'s {frame.name or 'other'} window to become active", timeout=15)

    def _window_of(self, frame):
        """The X window that shows `frame`: the app's window of its place and
        size (the main window counts as none)."""
        extents = frame.extents
        for window, geometry in self.world.display.window_geometries(self.proc.pid).items():
            if window != self.window and geometry == extents:
                return window
        return None

    def send_to_back(self, other=None):
        """Puts another window (that of `other`, or the root window) in
        front, so that this app runs in the background."""
        if other is not None:
            other.bring_to_front()
        else:
            self.world.display.xdotool("windowfocus", "--sync", "0", check=False)

    def open_link(self, link):
        """Opens a link as a desktop does: `kandro <link>`, which hands it to
        the running app and exits."""
        done = procs.run([self.world.programs["kandro"], "--data-dir", self.data_dir, link],
                         env=self.env(), timeout=60, check=False)
        if done.returncode != 0:
            raise AssertionError(f"kandro {link} exited with {done.returncode}: "
                                 f"{done.stderr or done.stdout}")

    def quit(self, timeout=30):
        """Quits with the app's own menu (Kandro → Quit) and waits until the
        process has ended."""
        if not self.running():
            return
        self.world.log(f"{self.name} quits the app")
        self.ui.wait(role="menu bar", name="Kandro").press()
        item = self.ui.wait(role="menu item", name="Quit", timeout=10)
        item.press()
        until(lambda: not self.running(), f"{self.name}'s app to quit", timeout=timeout)
        self._after_exit()

    def kill(self):
        """Ends the process at once, as a crash or a power cut would."""
        if self.proc:
            self.proc.stop(timeout=1, sig=signal.SIGKILL)
            self._after_exit()

    def stop(self):
        if self.proc:
            self.proc.stop(timeout=10)
            self._after_exit()

    def _after_exit(self):
        self.world.processes.forget(self.proc)
        self.window = None
        self._driver = None

    # --- first start ---------------------------------------------------------

    def pass_first_run_prompts(self, timeout=60):
        """Answers what a signed-in first start shows before the chat list:
        accepts the Terms of Use and closes the "Encryption Is On" notice,
        in whichever order they come; returns when neither is left. The
        terms gate of an account that has not accepted them yet comes only
        once the app has heard from the server, after its chat list may
        already show: until it has come and gone, the prompts are not done."""
        ui = self.ui
        terms_awaited = self.name not in self.world.terms_accepted

        def prompts_done():
            nonlocal terms_awaited
            # Whichever prompt is in front is answered first.
            accept = ui.find(role="push button", name="Accept",
                             where=lambda n: _in_dialog_named(n, "Terms of Use"))
            if accept is not None:
                if accept.uncovered():
                    accept.click()
                    terms_awaited = False
                    self.world.terms_accepted.add(self.name)
                return False
            if terms_awaited:
                return False
            notice = ui.find(role="dialog", name="Encryption Is On")
            if notice is not None:
                ok = notice.find(role="push button", name="OK")
                if ok is not None and ok.uncovered():
                    ok.click()
                return False
            return ui.find(role="dialog") is None and \
                ui.find(role="push button", name="New Chat") is not None
        until(prompts_done, f"{self.name}'s first-start prompts to be answered", timeout=timeout,
              describe=lambda _: self._driver.summary())

    # --- reports -------------------------------------------------------------

    def screenshot(self, path):
        if self.window is not None:
            self.world.display.screenshot(path, self.window)

    def diagnostic_log(self):
        """The text of the app's own diagnostic logs, every launch's, oldest
        first ("" while there is none)."""
        folder = os.path.join(self.data_dir, "data", "kandro", "diagnostic-log")
        if not os.path.isdir(folder):
            return ""
        text = []
        for f in sorted(os.listdir(folder)):
            if f.endswith(".log"):
                try:
                    with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as log:
                        text.append(log.read())
                except OSError:
                    pass
        return "".join(text)

    def activity_lines(self):
        """The lines of the app's activity log so far, oldest first, as its
        log viewer lists them."""
        return self.diagnostic_log().splitlines()

    def collect_logs(self, into):
        """Copies the app's own diagnostic logs (one per launch) into
        `into`, as <name>-diagnostic-<launch time>.log."""
        folder = os.path.join(self.data_dir, "data", "kandro", "diagnostic-log")
        if not os.path.isdir(folder):
            return
        for f in sorted(os.listdir(folder)):
            if f.endswith(".log"):
                try:
                    shutil.copy(os.path.join(folder, f),
                                os.path.join(into, f"{self.name}-diagnostic-{f}"))
                except OSError:
                    pass


def _in_dialog_named(node, title):
    """True when `node` sits in a dialog that shows the label `title`."""
    p = node.parent
    while p is not None and p.role not in ("dialog", "frame", "application"):
        p = p.parent
    if p is None or p.role != "dialog":
        return False
    return p.name == title or p.find(role="label", name=title) is not None


__all__ = ["App", "Timeout"]

"""A world: everything one scenario runs in.

It lives inside the network and PID namespaces the runner made for the
scenario, so the server's fixed ports, the X display and every process are
its own. It holds:

    world.display        the Xvfb screen (x11.Display): pointer, keys, pictures
    world.bus            the D-Bus session bus with the AT-SPI bus
    world.notifications  the desktop's notification server (desktop.Notifications)
    world.server         the local server (server.Server) with its mail folder
    world.app(name)      an App (app.App), up to three, side by side on screen

Accounts are made by the server at its start: `World(accounts=("alice",
"bob"))` gives password accounts with the passwords of `world.password(name)`.
"""

import os
import shutil
import time
import traceback

from . import wait
from .app import App
from .desktop import Notifications, SessionBus
from .procs import Processes
from .server import Server
from .x11 import Display

# Each app's column on the screen.
APP_WIDTH, APP_HEIGHT, GAP = 1040, 760, 20
MAX_APPS = 3


class World:
    def __init__(self, name, folder, artifacts, programs, accounts=()):
        self.name = name
        self.dir = folder
        self.artifacts = artifacts
        self.programs = programs
        os.makedirs(folder, exist_ok=True)
        os.makedirs(artifacts, exist_ok=True)
        self.logs = os.path.join(artifacts, "logs")
        # The world's own desktop session lives in its folder: the AT-SPI
        # launcher, the bus and the notification server keep their sockets
        # and state under this HOME and runtime folder, never the user's.
        home, runtime = os.path.join(folder, "home"), os.path.join(folder, "run")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.environ["HOME"] = home
        os.environ["XDG_RUNTIME_DIR"] = runtime
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                    "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                    "PULSE_SERVER"):
            os.environ.pop(key, None)
        self.processes = Processes(self.logs)
        self.apps = {}
        # The accounts whose Terms of Use an app of this world has accepted:
        # the server's accounts start without, so the first signed-in start
        # of each shows the terms gate once it has heard from the server.
        self.terms_accepted = set()
        self._started = time.monotonic()
        self._steps = open(os.path.join(artifacts, "steps.log"), "w")
        wait.on_wait = self._note_wait
        try:
            width = MAX_APPS * APP_WIDTH + (MAX_APPS - 1) * GAP
            self.display = Display(self.processes, width, APP_HEIGHT)
            self.bus = SessionBus(self.processes, os.path.join(folder, "bus"), self.display)
            # This process reads the apps' accessibility trees over that bus.
            os.environ.update(self.display.env)
            os.environ.update(self.bus.env)
            self.notifications = Notifications(self.processes, self.bus,
                                               programs["notifications"], self.logs)
            self.server = Server(self.processes, programs["service"],
                                 os.path.join(folder, "server"),
                                 {a: self.password(a) for a in accounts})
        except BaseException:
            self.close()
            raise

    def log(self, text):
        """A line in the scenario's steps.log, with the time since the start."""
        self._steps.write(f"{time.monotonic() - self._started:7.1f}  {text}\n")
        self._steps.flush()

    def _note_wait(self, what, seconds, ok):
        if seconds is None:
            self.log(what)
        # Waits that end at once are not worth a line.
        elif seconds >= 0.5 or not ok:
            self.log(f"{'waited' if ok else 'GAVE UP'} {seconds:5.1f} s for {what}")

    @staticmethod
    def password(user):
        """The password of a server account of this world."""
        return f"{user}-acceptance-pass"

    def app(self, name):
        """The app of `name` (made on first use, not started)."""
        if name not in self.apps:
            if len(self.apps) >= MAX_APPS:
                raise AssertionError(f"a world holds at most {MAX_APPS} apps")
            self.apps[name] = App(self, name, len(self.apps))
        return self.apps[name]

    def slot_geometry(self, slot):
        return (slot * (APP_WIDTH + GAP), 0, APP_WIDTH, APP_HEIGHT)

    # --- the end -------------------------------------------------------------

    def save_failure(self, error_text):
        """What a person would want to see of a failed run: a picture of the
        screen and of every window, each app's accessibility tree, the apps'
        own logs, and the failure itself. (The processes' output is in logs/
        already.)"""
        with open(os.path.join(self.artifacts, "failure.txt"), "w") as f:
            f.write(error_text)
        shots = os.path.join(self.artifacts, "screenshots")
        os.makedirs(shots, exist_ok=True)
        for step, action in (("screen", lambda: self.display.screenshot(
                os.path.join(shots, "screen.png"))),):
            _quietly(step, action)
        for app in self.apps.values():
            _quietly(f"{app.name} window", lambda a=app: a.screenshot(
                os.path.join(shots, f"{a.name}.png")))
            _quietly(f"{app.name} windows", lambda a=app: self._shoot_all_windows(a, shots))
            _quietly(f"{app.name} tree", lambda a=app: self._write_tree(a))

    def _shoot_all_windows(self, app, shots):
        if not app.running():
            return
        for i, w in enumerate(self.display.windows_of(app.pid)):
            if w != app.window:
                self.display.screenshot(os.path.join(shots, f"{app.name}-window-{i}.png"), w)

    def _write_tree(self, app):
        if not app.running():
            return
        with open(os.path.join(self.artifacts, f"{app.name}-tree.txt"), "w") as f:
            f.write(app.ui.dump())

    def close(self):
        """Stops every process of the world, the apps first."""
        for app in getattr(self, "apps", {}).values():
            _quietly(f"stop {app.name}", app.stop)
            _quietly(f"{app.name} logs", lambda a=app: a.collect_logs(self.logs))
        if hasattr(self, "notifications"):
            _quietly("notifications", self.notifications.close)
        self.processes.stop_all()
        if getattr(self, "_steps", None) is not None:
            wait.on_wait = None
            self._steps.close()
            self._steps = None

    def remove_folder(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def _quietly(step, action):
    try:
        action()
    except Exception:  # noqa: BLE001 - a report must not hide the failure it reports
        traceback.print_exc()
        print(f"acceptance: could not save {step}")

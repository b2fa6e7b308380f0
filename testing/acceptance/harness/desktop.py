"""The desktop session of a world: a D-Bus session bus of its own, the
accessibility (AT-SPI) bus on it, and a notification server whose
notifications the test reads and clicks.

The session bus knows no service files: nothing is started on demand, so no
keyring answers and the apps keep their secrets in their own owner-only file
store, as on a desktop without a keyring. Every service the world needs is
started here by hand.
"""

import os
import re
import subprocess
import threading

from .wait import until

_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    def __init__(self, processes, folder, display):
        os.makedirs(folder, exist_ok=True)
        socket = os.path.join(folder, "bus")
        config = os.path.join(folder, "session.conf")
        with open(config, "w") as f:
            f.write(_BUS_CONFIG.format(socket=socket))
        self.address = "unix:path=" + socket
        self.proc = processes.start("dbus-session", ["dbus-daemon", "--config-file", config,
                                                     "--nofork", "--nopidfile"])
        until(lambda: os.path.exists(socket) or not self.proc.running(), "the session bus socket",
              timeout=20)
        if not self.proc.running():
            raise RuntimeError("dbus-daemon did not start: " + self.proc.log_text())
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address}
        env = dict(os.environ, **self.env, **display.env)
        # The accessibility bus; the AT-SPI registry starts on it on demand
        # (from its own service folder, which the launcher passes).
        self.atspi = processes.start("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher",
                                                    "--launch-immediately"], env=env)
        self._atspi_state = "not started"
        until(self._atspi_answers, "the AT-SPI bus", timeout=30,
              describe=lambda _: self._atspi_state)

    def _atspi_answers(self):
        """The accessibility bus is up once its launcher gives its address
        and a client can talk to the daemon there."""
        if not self.atspi.running():
            raise RuntimeError("at-spi-bus-launcher ended: " + self.atspi.log_text())
        if not self._has_name("org.a11y.Bus"):
            self._atspi_state = "org.a11y.Bus has no owner"
            return False
        done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                               "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                              env=dict(os.environ, **self.env), capture_output=True, text=True,
                              timeout=10)
        m = re.search(r'string "([^"]+)"', done.stdout)
        if not m:
            self._atspi_state = f"GetAddress: {done.stdout.strip()} {done.stderr.strip()}"
            return False
        ping = subprocess.run(["dbus-send", f"--bus={m.group(1)}", "--print-reply",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.GetId"],
                              capture_output=True, text=True, timeout=10)
        self._atspi_state = f"{m.group(1)}: {ping.stderr.strip()}"
        return ping.returncode == 0

    def _has_name(self, name):
        done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                               f"string:{name}"], env=dict(os.environ, **self.env),
                              capture_output=True, text=True, timeout=10)
        return "boolean true" in done.stdout

    def owner_pid(self, unique_name):
        done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                               f"string:{unique_name}"], env=dict(os.environ, **self.env),
                              capture_output=True, text=True, timeout=10)
        m = re.search(r"uint32 (\d+)", done.stdout)
        return int(m.group(1)) if m else None


class Notification:
    """One Notify call as the desktop received it."""

    def __init__(self, sender, app_name, summary, body, actions):
        self.sender = sender
        self.app_name = app_name
        self.summary = summary
        self.body = body
        self.actions = actions  # [(key, label), ...]
        self.id = None
        self.pid = None

    def __repr__(self):
        return f"<Notification {self.id} from pid {self.pid}: {self.summary!r}: {self.body!r}>"


class Notifications:
    """The desktop's notification server (`kandro-test-notifications`) and a
    `dbus-monitor` that records what each Notify carried. `wait_for` finds a
    notification by its text, `invoke` clicks one of its actions (its
    buttons too), `wait_closed` waits until the app took one back."""

    def __init__(self, processes, bus, server_program, log_dir):
        self._bus = bus
        self._lock = threading.Lock()
        self._seen = []
        self._closed = set()  # ids the app took back (CloseNotification)
        env = dict(os.environ, **bus.env, QT_QPA_PLATFORM="offscreen")
        self.monitor = processes.start(
            "dbus-monitor", ["dbus-monitor", "--session",
                             "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
                             "type='method_return'"],
            env=env, stdout=subprocess.PIPE)
        self._log = open(os.path.join(log_dir, "notifications.log"), "w")
        self._reader = threading.Thread(target=self._read_monitor, daemon=True)
        self._reader.start()
        self.server = processes.start("notification-server", [server_program], env=env,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.server.popen.stdout.readline().decode().strip()
        if line != "ready":
            raise RuntimeError("the notification server did not start: " + line)
        threading.Thread(target=self._drain_server, daemon=True).start()

    def _drain_server(self):
        # "notify ID" for each Notify, "closed ID" for each notification the
        # app took back.
        for raw in self.server.popen.stdout:
            words = raw.decode("utf-8", "replace").split()
            if len(words) == 2 and words[0] == "closed" and words[1].isdigit():
                with self._lock:
                    self._closed.add(int(words[1]))

    # dbus-monitor prints a header line per message and one line per
    # argument; a Notify's reply ("method return ... reply_serial=N") carries
    # the notification's id.
    def _read_monitor(self):
        pending = {}  # serial -> Notification
        current = None
        args = []
        for raw in self.monitor.popen.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self._log.write(line + "\n")
            self._log.flush()
            header = re.match(r"^(method call|method return|signal|error) ", line)
            if header:
                self._finish(current, args, pending)
                current, args = line, []
            elif current is not None:
                args.append(line)
                # A message is over when the next one starts; the two this
                # reads are finished as soon as they are whole, so that the
                # last one is not left waiting for another.
                if _complete(current, args):
                    self._finish(current, args, pending)
                    current, args = None, []
        self._finish(current, args, pending)

    def _finish(self, header, args, pending):
        if header is None:
            return
        if header.startswith("method call") and "member=Notify" in header:
            serial = re.search(r" serial=(\d+)", header)
            sender = re.search(r"sender=(\S+)", header)
            top = _top_level_args(args)
            # app_name, replaces_id, icon, summary, body, actions, hints, timeout
            if len(top) >= 6:
                strings = [_string_value(a[0]) for a in top[:5]]
                actions = [_string_value(line) for line in top[5][1:]
                           if line.strip().startswith("string ")]
                pairs = [(actions[i], actions[i + 1]) for i in range(0, len(actions) - 1, 2)]
                n = Notification(sender.group(1) if sender else None, strings[0], strings[3],
                                 strings[4], pairs)
                if serial:
                    pending[(n.sender, serial.group(1))] = n
        elif header.startswith("method return"):
            reply = re.search(r"reply_serial=(\d+)", header)
            dest = re.search(r"destination=(\S+)", header)
            key = (dest.group(1) if dest else None, reply.group(1) if reply else None)
            n = pending.pop(key, None)
            if n is not None:
                value = next((a for a in args if a.strip().startswith("uint32 ")), None)
                if value:
                    n.id = int(value.split()[1])
                n.pid = self._bus.owner_pid(n.sender) if n.sender else None
                with self._lock:
                    self._seen.append(n)

    def all(self):
        with self._lock:
            return list(self._seen)

    def wait_for(self, app=None, summary=None, body=None, timeout=30):
        """The first notification (of `app`, when given) whose summary and body
        contain the given texts."""
        def probe():
            for n in self.all():
                if app is not None and n.pid != app.pid:
                    continue
                if summary is not None and summary not in n.summary:
                    continue
                if body is not None and body not in n.body:
                    continue
                return n
            return None
        return until(probe, f"a notification {summary!r}: {body!r}", timeout=timeout,
                     describe=lambda _: repr(self.all()))

    def closed(self, notification):
        """Whether the app took `notification` back (CloseNotification)."""
        with self._lock:
            return notification.id in self._closed

    def wait_closed(self, notification, timeout=30):
        return until(lambda: self.closed(notification),
                     f"the app to take back {notification!r}", timeout=timeout)

    def invoke(self, notification, action="default"):
        """Clicks the notification (action "default") or one of its buttons."""
        self.server.popen.stdin.write(f"invoke {notification.id} {action}\n".encode())
        self.server.popen.stdin.flush()

    def dismiss(self, notification):
        self.server.popen.stdin.write(f"dismiss {notification.id}\n".encode())
        self.server.popen.stdin.flush()

    def close(self):
        self._log.close()


def _complete(header, args):
    if header.startswith("method return"):
        return len(args) >= 1
    if "member=Notify" in header:
        top = _top_level_args(args)
        return len(top) >= 8 and top[7][0].strip().startswith("int32 ")
    return False


def _top_level_args(lines):
    """Groups dbus-monitor's argument lines by top-level argument (indented
    by three spaces; nested values and continued strings by more, or none)."""
    groups = []
    in_string = False
    for line in lines:
        starts_arg = (line.startswith("   ") and not line.startswith("    ")
                      and line.strip() not in ("]", ")"))
        if starts_arg and not in_string:
            groups.append([line])
            text = line.strip()
            in_string = text.startswith('string "') and not _closes_string(text[len("string "):])
        elif groups:
            if in_string:
                groups[-1][-1] += "\n" + line
                in_string = not _closes_string(line)
            else:
                groups[-1].append(line)
    return groups


def _closes_string(text):
    stripped = text.rstrip()
    if len(stripped) < 2 and stripped != '"':
        return False
    return stripped.endswith('"') and not stripped.endswith('\\"')


def _string_value(arg):
    text = arg.strip()
    if text.startswith("string "):
        text = text[len("string "):]
    if text.startswith('"') and text.endswith('"') and len(text) >= 2:
        text = text[1:-1]
    return text.replace('\\"', '"')

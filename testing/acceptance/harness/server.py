"""The local server of a world: `kandro-test-service` on the transports' own
ports (as ./run.sh starts it) with a data folder and a mail folder of its
own. It can be killed and started again on the same data, as a server that
goes away and comes back.
"""

import glob
import os
import re
import signal

from .wait import until

ADDRESS = "127.0.0.1:8443"
MODERATION = "moderator"


class Mail:
    """One mail the server sent: the file <NNNN>-<address>.txt of its mail
    folder."""

    def __init__(self, path):
        self.path = path
        self.to = re.sub(r"^\d+-", "", os.path.basename(path))[:-len(".txt")]
        with open(path, encoding="utf-8", errors="replace") as f:
            self.text = f.read()

    def links(self):
        return re.findall(r"[a-z][a-z0-9+.-]*://[^\s<>\"']+", self.text)

    def __repr__(self):
        return f"<Mail {os.path.basename(self.path)}>"


class Server:
    def __init__(self, processes, program, folder, accounts):
        self._processes = processes
        self._program = program
        self.folder = folder
        self.data = os.path.join(folder, "state")
        self.mail_dir = os.path.join(folder, "mail")
        os.makedirs(self.mail_dir, exist_ok=True)
        self.accounts = dict(accounts)
        # Whether 443/udp serves HTTP/3 (where an app set to it looks)
        # instead of raw QUIC.
        self.http3_on_443 = False
        self.proc = None
        self._starts = 0
        self.start()

    @property
    def log(self):
        return self.proc.log if self.proc else None

    def start(self):
        """Starts the server and waits until it says "ready"."""
        # The moderation account the server names to the apps, as ./run.sh
        # sets it: reports go to it once its app has published its keys.
        argv = [self._program, "--data", self.data, "--mail-dir", self.mail_dir, "--default-ports",
                "--moderation", MODERATION]
        if self.http3_on_443:
            argv.append("--http3-on-443")
        for user, password in self.accounts.items():
            argv += ["--account", f"{user}:{password}"]
        self._starts += 1
        name = "server" if self._starts == 1 else f"server-{self._starts}"
        self.proc = self._processes.start(name, argv)

        def ready():
            if not self.proc.running():
                raise RuntimeError("the local server stopped: " + self.proc.log_text()[-2000:])
            return any(line == "ready" for line in self.proc.log_text().splitlines())
        until(ready, "the local server to say ready", timeout=60)

    def serve_http3_on_443(self):
        """Starts the server again (same data) with 443/udp given to HTTP/3,
        for apps set to that transport; raw QUIC then has a port no app
        finds."""
        self.stop()
        self.http3_on_443 = True
        self.start()

    def port_of(self, mode):
        """The port the running server serves `mode` ("ws", "h2", "grpc",
        "quic", "h3") on, as it printed at its start."""
        for line in self.proc.log_text().splitlines():
            name, _, addr = line.partition(" ")
            if name == mode and ":" in addr:
                return int(addr.rsplit(":", 1)[1])
        raise AssertionError(f"the local server names no address for {mode}")

    def kill(self):
        """Kills the server at once (no goodbye to its clients)."""
        self.proc.stop(timeout=5, sig=signal.SIGKILL)
        self._processes.forget(self.proc)

    def stop(self):
        self.proc.stop(timeout=10)
        self._processes.forget(self.proc)

    def mails(self):
        """Every mail so far, oldest first."""
        return [Mail(p) for p in sorted(glob.glob(os.path.join(self.mail_dir, "*.txt")))]

    def wait_for_mail(self, to, containing="", timeout=30):
        """The first mail to the address `to` whose text contains
        `containing`."""
        return until(lambda: next((m for m in self.mails()
                                   if m.to == to and containing in m.text), None),
                     f"a mail to {to} in {self.mail_dir}", timeout=timeout,
                     describe=lambda _: repr(self.mails()))

"""The processes of one world: started with their output in log files, each
in a process group of its own, and stopped in the reverse order of their
start.

A scenario runs as PID 1 of a PID namespace of its own (see runner.py), so
whatever escapes these groups still ends with the scenario; the groups make
the ordinary end orderly: an app is asked to quit before the server goes.
"""

import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    # A child outlives a runner killed hard only until the namespace ends;
    # this makes it go at once.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class Process:
    """One started program. `log` is the path of its standard output and
    error (together), unless the caller asked for a pipe."""

    def __init__(self, name, popen, log):
        self.name = name
        self.popen = popen
        self.log = log

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def log_text(self):
        if not self.log:
            return ""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self, timeout=10.0, sig=signal.SIGTERM):
        """Sends `sig` to the process group, waits up to `timeout` seconds,
        then kills the group. Returns the exit status."""
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, sig)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
        # Whatever the group still holds (helpers the program started) goes too.
        try:
            os.killpg(self.popen.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            return self.popen.wait(5)
        except subprocess.TimeoutExpired:
            return None

    def __repr__(self):
        return f"<Process {self.name} pid {self.pid}>"


class Processes:
    """The processes of a world, stopped together by `stop_all`."""

    def __init__(self, log_dir):
        self.log_dir = log_dir
        self._started = []
        os.makedirs(log_dir, exist_ok=True)

    def start(self, name, argv, env=None, cwd=None, stdin=subprocess.DEVNULL, stdout=None,
              log_name=None, pass_fds=()):
        """Starts `argv`; its output goes to <log_dir>/<log_name or name>.log
        unless `stdout` is given (subprocess.PIPE, say)."""
        log = None
        out = stdout
        if stdout is None:
            log = os.path.join(self.log_dir, (log_name or name) + ".log")
            out = open(log, "ab")
        try:
            popen = subprocess.Popen(
                argv, env=env, cwd=cwd, stdin=stdin, stdout=out,
                stderr=subprocess.STDOUT if stdout is None else open(
                    os.path.join(self.log_dir, (log_name or name) + ".stderr.log"), "ab"),
                start_new_session=True, preexec_fn=die_with_parent, pass_fds=pass_fds)
        finally:
            if stdout is None:
                out.close()
        proc = Process(name, popen, log)
        self._started.append(proc)
        return proc

    def forget(self, proc):
        if proc in self._started:
            self._started.remove(proc)

    def stop_all(self, timeout=10.0):
        for proc in reversed(self._started):
            proc.stop(timeout)
        self._started.clear()


def run(argv, env=None, input=None, timeout=60, check=True, cwd=None):
    """Runs a short command to its end and returns its CompletedProcess
    (text output). Raises on a non-zero status when `check`."""
    done = subprocess.run(argv, env=env, input=input, capture_output=True, text=True,
                          timeout=timeout, cwd=cwd, preexec_fn=die_with_parent)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} exited with {done.returncode}: "
                           f"{done.stderr.strip() or done.stdout.strip()}")
    return done


def wait_for_exit(proc, timeout):
    deadline = time.monotonic() + timeout
    while proc.running() and time.monotonic() < deadline:
        time.sleep(0.05)
    return not proc.running()

"""Polling with deadlines: the only way a scenario waits.

`until(probe, what, timeout)` calls `probe` until it returns something truthy
and returns that value; when the deadline passes it raises `Timeout` with
`what` and the last value or error the probe gave, so a failure says what was
awaited and what was seen instead. Nothing here sleeps longer than one poll
interval, and no scenario should sleep at all.
"""

import time

# Deadlines are promises to a person ("the message arrives"), not
# measurements; they are generous so that a loaded machine does not fail a
# scenario that works.
DEFAULT_TIMEOUT = 30.0
POLL_INTERVAL = 0.1

# Called as on_wait(what, seconds, ok) after every wait; the world writes
# these to its steps.log, so a slow or failed run shows where time went.
on_wait = None


def note(text):
    """A line in the steps log (an action: a click, typing)."""
    if on_wait is not None:
        try:
            on_wait(text, None, True)
        except Exception:  # noqa: BLE001
            pass


def _report(what, started, ok):
    if on_wait is not None:
        try:
            on_wait(what, time.monotonic() - started, ok)
        except Exception:  # noqa: BLE001 - a report never fails a wait
            pass


class Timeout(AssertionError):
    """A waited-for state did not come before its deadline."""


def until(probe, what, timeout=DEFAULT_TIMEOUT, interval=POLL_INTERVAL, describe=None):
    """Returns the first truthy value of `probe()`; raises `Timeout` after
    `timeout` seconds. Exceptions of the probe count as "not yet" (a control
    that vanished while it was read, say) and the last one is reported.
    `describe(last)` may render the last value for the failure message."""
    started = time.monotonic()
    deadline = started + timeout
    last, error = None, None
    while True:
        try:
            last = probe()
            error = None
            if last:
                _report(what, started, True)
                return last
        except Timeout:
            raise
        except Exception as e:  # noqa: BLE001 - any failure of a probe is "not yet"
            error = e
        if time.monotonic() >= deadline:
            seen = f"error {error!r}" if error is not None else (
                describe(last) if describe else repr(last))
            _report(what, started, False)
            raise Timeout(f"waited {timeout:.0f} s for {what}; last seen: {seen}")
        time.sleep(interval)


def holds(probe, what, duration, interval=POLL_INTERVAL):
    """Checks that `probe()` stays truthy for `duration` seconds (a state that
    must not change, such as a message that must not arrive twice); raises
    AssertionError at the first falsy value."""
    deadline = time.monotonic() + duration
    while True:
        value = probe()
        if not value:
            raise AssertionError(f"{what} did not hold: {value!r}")
        if time.monotonic() >= deadline:
            return value
        time.sleep(interval)

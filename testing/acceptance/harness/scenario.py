"""Scenarios: functions of a World, registered by name.

    from harness.scenario import scenario

    @scenario(accounts=("alice", "bob"))
    def text_both_ways(world):
        alice = world.app("alice").start(signed_in=True)
        ...

A scenario asserts what a person sees and hears; it fails by raising
(AssertionError, or harness.wait.Timeout from a wait). Its name is the
function's name. The modules of scenarios/ are imported by the runner.
"""

SCENARIOS = {}


class Scenario:
    def __init__(self, fn, accounts, timeout, slow):
        self.fn = fn
        self.name = fn.__name__
        self.accounts = tuple(accounts)
        self.timeout = timeout
        self.slow = slow
        self.doc = (fn.__doc__ or "").strip().splitlines()[0] if fn.__doc__ else ""


def scenario(accounts=(), timeout=240, slow=False):
    """Registers the decorated function as a scenario. `accounts` are the
    server's password accounts the scenario needs; `timeout` (seconds) ends a
    scenario that hangs, as a failure with its pictures and logs. A scenario
    that takes over a minute says `slow`: the runner starts it before the
    others, so that it does not end the suite alone."""
    def register(fn):
        if fn.__name__ in SCENARIOS:
            raise ValueError(f"two scenarios named {fn.__name__}")
        SCENARIOS[fn.__name__] = Scenario(fn, accounts, timeout, slow)
        return fn
    return register

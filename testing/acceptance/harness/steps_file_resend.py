"""Steps around files sent again: a loopback slowed to a rate, so that a
transfer lasts long enough for the server to be stopped under it.

    from harness import steps_file_resend as resend
    resend.slow_loopback(world, mbit=40)
"""

import subprocess


def slow_loopback(world, mbit):
    """Limits what goes through this world's loopback to `mbit` megabits a
    second (every connection to the server shares it)."""
    subprocess.run(["tc", "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", f"{mbit}mbit",
                    "burst", "256kb", "latency", "500ms"], check=True, capture_output=True,
                   timeout=30)
    world.log(f"the loopback carries {mbit} Mbit/s")

"""What the app benchmarks read of the world's processes from /proc: CPU
ticks of a process and of each of its threads, context switches, resident
memory per mapping.

The world runs in a PID namespace of its own while /proc is the machine's:
a proc of the namespace, mounted in the world's private /tmp, names its
processes by the numbers the harness knows.
"""

import os
import re
import subprocess

TICKS = os.sysconf("SC_CLK_TCK")
PROC = "/tmp/bench-proc"

_SWITCHES = ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")


def mount_proc():
    if not os.path.isdir(os.path.join(PROC, "self")):
        os.makedirs(PROC, exist_ok=True)
        subprocess.run(["mount", "-t", "proc", "proc", PROC], check=True)


def _stat(path):
    """The name and the CPU ticks (user and system) of a stat file."""
    with open(path) as f:
        text = f.read()
    # comm may hold blanks; the fields after it are fixed.
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return comm, int(fields[11]) + int(fields[12])


def cpu_ticks(pid):
    """The CPU ticks the process has used, all its threads together."""
    return _stat(f"{PROC}/{pid}/stat")[1]


def threads(pid):
    """{tid: (name, CPU ticks)} of the process's threads; the main thread is
    named "main" (threads the app does not name share the program's name)."""
    out = {}
    for tid in os.listdir(f"{PROC}/{pid}/task"):
        try:
            comm, ticks = _stat(f"{PROC}/{pid}/task/{tid}/stat")
        except OSError:
            continue
        out[tid] = ("main" if tid == str(pid) else comm, ticks)
    return out


def thread_switches(pid, tid):
    """How often the thread has been switched in: each wake of an idle
    thread is one (voluntary) switch, each preemption one more."""
    count = 0
    with open(f"{PROC}/{pid}/task/{tid}/status") as f:
        for line in f:
            if line.startswith(_SWITCHES):
                count += int(line.split()[1])
    return count


def switches(pid):
    """The context switches of all the process's threads."""
    count = 0
    for tid in os.listdir(f"{PROC}/{pid}/task"):
        try:
            count += thread_switches(pid, tid)
        except OSError:
            continue
    return count


def resident(pid):
    """RSS in MB, and the resident MB per mapped file ("[anon]" for the
    mappings without a name: malloc arenas of threads, large allocations)."""
    total = 0
    per_file = {}
    name = None
    with open(f"{PROC}/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                name = os.path.basename(parts[5]) if len(parts) >= 6 else "[anon]"
            elif line.startswith("Rss:"):
                kb = int(parts[1])
                total += kb
                per_file[name] = per_file.get(name, 0) + kb
    return total / 1024.0, {k: v / 1024.0 for k, v in per_file.items()}

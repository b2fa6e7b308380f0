"""Runs scenarios, each in network, PID and mount namespaces of its own.

The parent (no --child) picks the scenarios, starts up to --jobs of them at
once as `unshare --net --pid --mount --fork --kill-child python3 runner.py
--child NAME`, prints one line per scenario as it ends and a summary, and
exits 1 when one failed. The child is PID 1 of its namespace: when it ends,
every process it started ends with it. It has its own loopback (the
server's fixed ports), its own /tmp (X's display :0 and its lock files), its own folder for the
keymaps X compiles and its own HOME and runtime folder.

Each scenario's pictures and logs go to <build>/acceptance/<scenario>/
(logs/ for every process's output, screenshots/ and <app>-tree.txt when it
failed, failure.txt with the reason).
"""

import argparse
import glob
import importlib
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE = os.path.dirname(HERE)
REPO = os.path.dirname(os.path.dirname(SUITE))
sys.path.insert(0, SUITE)

from harness.procs import die_with_parent  # noqa: E402
from harness.scenario import SCENARIOS  # noqa: E402


def load_scenarios(extra=()):
    """The suite's scenarios, and those of the modules in the folders
    `extra` (the app benchmarks of bench/app drive the same world)."""
    for path in sorted(glob.glob(os.path.join(SUITE, "scenarios", "*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        if not name.startswith("_"):
            importlib.import_module(f"scenarios.{name}")
    for folder in extra:
        # The folder's modules share helpers of their own (import by name).
        if folder not in sys.path:
            sys.path.insert(0, folder)
        for path in sorted(glob.glob(os.path.join(folder, "*.py"))):
            name = os.path.splitext(os.path.basename(path))[0]
            if name.startswith("_"):
                continue
            spec = importlib.util.spec_from_file_location(f"extra_{name}", path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
    return SCENARIOS


def programs(build):
    found = {
        "kandro": os.path.join(build, "app", "entry", "kandro"),
        "service": os.path.join(build, "testing", "service", "kandro-test-service"),
        "sign-in": os.path.join(build, "testing", "service", "kandro-dev-sign-in"),
        "share": os.path.join(build, "share-extension", "kandro-share"),
        "notifications": os.path.join(build, "testing", "notifications",
                                      "kandro-test-notifications"),
    }
    missing = [p for p in found.values() if not os.access(p, os.X_OK)]
    if missing:
        raise SystemExit("acceptance: not built: " + ", ".join(missing) +
                         " (cmake --build build --target kandro kandro-test-service "
                         "kandro-dev-sign-in kandro-share kandro-test-notifications)")
    return found


# --- the child: one scenario in its namespace ---------------------------------

def private_tmp(keep):
    """Mounts a /tmp of this namespace's own: X keeps its lock files and
    sockets there by display number, and every world's display is :0 (lock
    files of other PID namespaces would look stale and be taken over). The
    folders of `keep` that lie under /tmp (a clone checked out there) are
    bound back in at their own paths."""
    under = sorted({os.path.realpath(p) for p in keep
                    if os.path.realpath(p).startswith("/tmp/")})
    # Only the outermost of nested folders needs binding.
    roots = [p for p in under if not any(p != q and p.startswith(q + "/") for q in under)]
    held = [(p, os.open(p, os.O_PATH | os.O_DIRECTORY)) for p in roots]
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp"], check=True)
    for path, fd in held:
        os.makedirs(path, exist_ok=True)
        # Not canonicalized: the link of the descriptor names the path in
        # the /tmp that the new one now covers.
        subprocess.run(["mount", "--no-canonicalize", "--bind", f"/proc/self/fd/{fd}", path],
                       check=True, pass_fds=(fd,))
        os.close(fd)
    os.environ["TMPDIR"] = "/tmp"


# Where Xvfb writes the keyboard map it compiles at its start, as
# server-<display>.xkm. Every world's display is :0, so without a folder of its
# own each namespace wrote and read one file, and now and then an Xvfb started
# beside another ended with "XKB: Failed to compile keymap".
KEYMAP_DIR = "/var/lib/xkb"


def private_keymaps():
    """Mounts a folder of this namespace's own where Xvfb compiles its keymap."""
    if os.path.isdir(KEYMAP_DIR):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", KEYMAP_DIR],
                       check=True)


class ScenarioTimeout(AssertionError):
    pass


def run_child(args):
    from harness.world import World

    scenario = load_scenarios(args.extra)[args.child]
    artifacts = args.artifacts
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    private_tmp([REPO, args.build, artifacts])
    private_keymaps()

    def on_alarm(signum, frame):
        raise ScenarioTimeout(f"the scenario ran longer than {scenario.timeout} s")

    def on_term(signum, frame):
        raise KeyboardInterrupt(f"stopped by signal {signum}")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)

    folder = tempfile.mkdtemp(prefix="kandro-acceptance-")
    started = time.monotonic()
    result = {"name": scenario.name, "passed": False, "error": None}
    world = None
    try:
        signal.alarm(scenario.timeout)
        world = World(scenario.name, folder, artifacts, programs(args.build), scenario.accounts)
        scenario.fn(world)
        signal.alarm(0)
        result["passed"] = True
    except BaseException as e:  # noqa: BLE001 - every failure is reported, then the world ends
        signal.alarm(0)
        text = traceback.format_exc()
        result["error"] = f"{type(e).__name__}: {e}"
        sys.stderr.write(text)
        if world is not None:
            world.save_failure(text)
        else:
            with open(os.path.join(artifacts, "failure.txt"), "w") as f:
                f.write(text)
    finally:
        signal.alarm(0)
        if args.hold and world is not None:
            hold(world, result)
        if world is not None:
            world.close()
        shutil.rmtree(folder, ignore_errors=True)
    result["seconds"] = round(time.monotonic() - started, 1)
    with open(os.path.join(artifacts, "result.json"), "w") as f:
        json.dump(result, f)
    return 0 if result["passed"] else 1


def hold(world, result):
    """Keeps the world as the scenario left it until SIGINT or SIGTERM, for
    a look inside: look.py run in the namespaces prints the apps' trees."""
    with open(os.path.join(world.artifacts, "hold.env"), "w") as f:
        f.write(f"DISPLAY={world.display.name}\n"
                f"DBUS_SESSION_BUS_ADDRESS={world.bus.address}\n")
    print(f"acceptance: {result['name']} {'passed' if result['passed'] else 'failed'}; "
          "holding its world until Ctrl+C", flush=True)
    try:
        while True:
            signal.pause()
    except KeyboardInterrupt:
        pass


# --- the parent ----------------------------------------------------------------

def print_hold_help(popen, folder):
    """Once the held child has written hold.env: how to look inside."""
    env_file = os.path.join(folder, "hold.env")
    try:
        children = open(f"/proc/{popen.pid}/task/{popen.pid}/children").read().split()
        env = " ".join(open(env_file).read().split())
    except OSError:
        return False
    look = os.path.join(HERE, "look.py")
    print(f"  look inside: nsenter --target {children[0]} --net --mount -- env {env} "
          f"/usr/bin/python3 {look}", flush=True)
    return True


def last_seconds(folder):
    """How long the scenario whose results are in `folder` took in its last
    run (the longest of a --repeat's runs), or infinity when it has none."""
    found = []
    for path in [os.path.join(folder, "result.json")] + \
            glob.glob(os.path.join(folder, "run-*", "result.json")):
        try:
            with open(path) as f:
                found.append(float(json.load(f)["seconds"]))
        except (OSError, ValueError, KeyError, TypeError):
            pass
    return max(found) if found else float("inf")


def namespace_command():
    cmd = ["unshare", "--net", "--pid", "--mount", "--fork", "--kill-child"]
    if os.geteuid() != 0:
        cmd.append("--map-root-user")
    return cmd


def run_parent(args):
    scenarios = load_scenarios(args.extra)
    if args.list:
        for s in scenarios.values():
            print(f"{s.name}: {s.doc}")
        return 0
    names = args.scenarios or list(scenarios)
    if args.hold and (len(names) != 1 or args.repeat != 1):
        print("acceptance: --hold takes one scenario", file=sys.stderr)
        return 2
    unknown = [n for n in names if n not in scenarios]
    if unknown:
        print(f"acceptance: no scenario {', '.join(unknown)} (see --list)", file=sys.stderr)
        return 2
    progs = programs(args.build)  # fails early when something is not built
    del progs
    out_root = os.path.join(args.build, "acceptance")
    # The longest scenarios start first, so that the suite does not end with
    # one long scenario running alone: the slow ones, then the others, each
    # by the time of its last run (one never run first).
    names.sort(key=lambda n: (not scenarios[n].slow, -last_seconds(os.path.join(out_root, n))))
    queue = []
    for k in range(args.repeat):
        for n in names:
            folder = os.path.join(out_root, n) if args.repeat == 1 else \
                os.path.join(out_root, n, f"run-{k + 1:02d}")
            queue.append((n, folder))
    if args.repeat > 1:
        for n in names:
            shutil.rmtree(os.path.join(out_root, n), ignore_errors=True)

    started = time.monotonic()
    running = []  # (name, folder, popen, log, t0)
    results = []
    me = os.path.abspath(__file__)

    def launch(name, folder):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        log = open(os.path.join(folder, "runner.log"), "wb")
        cmd = namespace_command() + [sys.executable, me, "--child", name, "--build", args.build,
                                     "--artifacts", folder] + (["--hold"] if args.hold else [])
        for extra in args.extra:
            cmd += ["--extra", extra]
        # A held world talks to the terminal; the others to their runner.log.
        out = None if args.hold else log
        # Should this runner die without its teardown, unshare dies with it,
        # and with unshare (--kill-child) the scenario's whole namespace.
        popen = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT if out else None,
                                 stdin=subprocess.DEVNULL, start_new_session=True,
                                 preexec_fn=die_with_parent)
        running.append((name, folder, popen, log, time.monotonic()))

    def finish(entry, rc):
        name, folder, popen, log, t0 = entry
        log.close()
        try:
            with open(os.path.join(folder, "result.json")) as f:
                result = json.load(f)
        except (OSError, ValueError):
            result = {"name": name, "passed": False,
                      "error": f"the scenario's process ended with status {rc} and no result"}
        result["folder"] = folder
        result.setdefault("seconds", round(time.monotonic() - t0, 1))
        results.append(result)
        rel = os.path.relpath(folder, REPO) if folder.startswith(REPO) else folder
        if result["passed"]:
            print(f"PASS  {name}  ({result['seconds']} s)", flush=True)
        else:
            print(f"FAIL  {name}  ({result['seconds']} s)  {result['error']}\n"
                  f"      pictures and logs: {rel}/", flush=True)

    helped = False

    def on_term(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, on_term)
    try:
        while queue or running:
            while queue and len(running) < args.jobs:
                launch(*queue.pop(0))
            time.sleep(0.2)
            for entry in list(running):
                popen, t0 = entry[2], entry[4]
                rc = popen.poll()
                if args.hold:
                    helped = helped or print_hold_help(popen, entry[1])
                limit = scenarios[entry[0]].timeout + 120
                if rc is None and time.monotonic() - t0 > limit and not args.hold:
                    os.killpg(popen.pid, signal.SIGKILL)
                    rc = popen.wait()
                if rc is not None:
                    running.remove(entry)
                    finish(entry, rc)
    except KeyboardInterrupt:
        for entry in running:
            os.killpg(entry[2].pid, signal.SIGTERM)
        for entry in running:
            entry[2].wait()
        print("acceptance: stopped", flush=True)
        return 130
    failed = [r for r in results if not r["passed"]]
    total = time.monotonic() - started
    print(f"acceptance: {len(results) - len(failed)} passed, {len(failed)} failed "
          f"in {total:.0f} s", flush=True)
    for r in failed:
        print(f"  failed: {r['name']}: {r['error']}")
    return 1 if failed else 0


def default_jobs():
    """Scenarios at once: a scenario's apps mostly wait on one another and
    on the service, and keep about one processor busy between them; a third
    of the machine is left free, so that the calls' audio threads and the
    waits of the scenarios keep their pace."""
    return max(3, (os.cpu_count() or 1) * 5 // 8)


def main():
    parser = argparse.ArgumentParser(description="Runs the acceptance scenarios.")
    parser.add_argument("scenarios", nargs="*", help="scenario names (default: all)")
    parser.add_argument("--build", default=os.path.join(REPO, "build"),
                        help="the build tree with the programs (default: build/)")
    parser.add_argument("-j", "--jobs", type=int, default=default_jobs(),
                        help="scenarios at once (default: five for every eight processors, "
                        "at least three)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="run each scenario this many times")
    parser.add_argument("--list", action="store_true", help="list the scenarios")
    parser.add_argument("--hold", action="store_true",
                        help="keep the world of the one scenario given after it ends, until "
                        "Ctrl+C, and print how to look inside")
    parser.add_argument("--extra", action="append", default=[],
                        help="also load the scenarios of the modules in this folder "
                        "(bench/app: the app benchmarks)")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--artifacts", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.extra = [os.path.abspath(e) for e in args.extra]
    if args.child:
        return run_child(args)
    return run_parent(args)


if __name__ == "__main__":
    sys.exit(main())

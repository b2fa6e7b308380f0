"""Mouth-to-ear delay and CPU of a voice call between two real kandro
processes on the local server (loopback), each with a PulseAudio of its own
(the acceptance suite's world: a null-sink speaker recorded through its
monitor, a microphone fed from a WAV).

    testing/acceptance/run.sh --extra bench/app call_delay

A WAV of short tone bursts at known spacing is played into one side's
microphone; the bench records, from the moment the world starts, what that
microphone delivers (the mouth) and what the other side's speaker plays (the
ear), timestamps both streams on one clock, and reports for each burst the
time from its onset at the mouth to its onset at the ear: min / median / max
over the bursts, alice to bob and bob to alice.

Baseline of the same run: before the call, the same WAV through the same
devices with a direct loop in place of the two apps and the call (`pacat`
recording the one microphone and playing into the other speaker, 20 ms of
latency asked on each end), so the call's figure is given both as a time and
as a ratio to the devices' own delay.

CPU: the share of one core that each app and the local server used over the
call's steady part (from /proc, after the first seconds of the call), per
call-second. Goal: at most 150 ms mouth-to-ear, at most 10 % of a core per
call per side. The apps' own summaries of the call (playout, depth) and
PulseAudio's latency of each app's speaker and microphone streams are
printed beside the figures.
"""

import array
import os
import re
import signal
import statistics
import subprocess
import threading
import time
import wave

import proc_figures
from proc_figures import TICKS
from harness import person
from harness import steps_calls as calls
from harness.scenario import scenario
from harness.wait import until

RATE = 48000
BLOCK = 48  # 1 ms
BURSTS = 12
SPACING_S = 1.5
BURST_S = 0.04
TONE_HZ = 1000.0
LEAD_S = 0.5
TAIL_S = 1.5
# An onset: a 1 ms block above this share of the stream's loudest block,
# after at least this much quiet.
ONSET_SHARE = 0.25
QUIET_BEFORE_S = 0.5
# A burst's arrival is looked for this long after its onset at the mouth.
MATCH_WINDOW_S = 1.2


def bursts_wav(path):
    """BURSTS tone bursts (Hann-shaped, half of full scale) SPACING_S apart
    after LEAD_S of silence, 48 kHz mono."""
    import math
    total = int((LEAD_S + BURSTS * SPACING_S + TAIL_S) * RATE)
    samples = array.array("h", bytes(2 * total))
    n = int(BURST_S * RATE)
    for k in range(BURSTS):
        start = int((LEAD_S + k * SPACING_S) * RATE)
        for i in range(n):
            window = 0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))
            samples[start + i] = int(16000 * window * math.sin(2 * math.pi * TONE_HZ * i / RATE))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())
    return path


class Tap:
    """Records one PulseAudio source (raw 48 kHz mono) for the whole run and
    keeps the stream on the monotonic clock: a sample's time is the earliest
    moment any read showed it could have been captured (read time minus what
    was read so far), so the reading delay (the same for every tap) cancels
    in a difference of two taps."""

    def __init__(self, world, sound, device, name):
        self.name = name
        self.proc = world.processes.start(
            f"tap-{name}",
            ["parec", f"--server=unix:{sound.socket}", f"--device={device}", "--raw",
             "--format=s16le", f"--rate={RATE}", "--channels=1", "--latency-msec=10"],
            stdout=subprocess.PIPE)
        self.data = bytearray()
        self.origin = None
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        fd = self.proc.popen.stdout.fileno()
        while True:
            chunk = os.read(fd, 4096)
            if not chunk:
                return
            now = time.monotonic()
            self.data += chunk
            origin = now - len(self.data) / 2 / RATE
            if self.origin is None or origin < self.origin:
                self.origin = origin

    def stop(self):
        self.proc.stop(sig=signal.SIGINT)
        self._thread.join(timeout=5)

    def onsets(self, start, end):
        """Monotonic times of the burst onsets between `start` and `end`."""
        first = max(0, int((start - self.origin) * RATE))
        last = min(len(self.data) // 2, int((end - self.origin) * RATE))
        samples = array.array("h")
        samples.frombytes(bytes(self.data[2 * first:2 * last]))
        peaks = [max(abs(min(samples[i:i + BLOCK])), abs(max(samples[i:i + BLOCK])))
                 for i in range(0, len(samples) - BLOCK + 1, BLOCK)]
        if not peaks or max(peaks) < 300:
            return []
        level = ONSET_SHARE * max(peaks)
        quiet_blocks = int(QUIET_BEFORE_S * 1000)
        out = []
        last_loud = -quiet_blocks - 1
        for i, p in enumerate(peaks):
            if p >= level:
                if i - last_loud > quiet_blocks:
                    out.append(self.origin + (first + i * BLOCK) / RATE)
                last_loud = i
        return out


def delays(mouth, ear, start, end):
    """Mouth-to-ear delay of each burst said between `start` and `end`, in
    ms; None for a burst that never arrived."""
    said = mouth.onsets(start, end)
    heard = ear.onsets(start, end + MATCH_WINDOW_S)
    out = []
    for t in said:
        arrived = [h for h in heard if t <= h < t + MATCH_WINDOW_S]
        out.append(1000.0 * (arrived[0] - t) if arrived else None)
    return out


def summary(label, values):
    got = sorted(v for v in values if v is not None)
    missing = len(values) - len(got)
    if not got:
        return f"{label}: no burst arrived ({len(values)} said)", None
    text = (f"{label}: min {got[0]:.0f} ms, median {statistics.median(got):.0f} ms, "
            f"max {got[-1]:.0f} ms over {len(got)} bursts")
    if missing:
        text += f" ({missing} of {len(values)} not heard)"
    return text, statistics.median(got)


def say(world, app, wav):
    """Plays `wav` into the app's microphone; returns the monotonic span it
    was said in."""
    start = time.monotonic()
    player = app.sound.play_into_microphone(world.processes, wav)
    until(lambda: not player.running(), f"the bursts to be said at {app.name}", timeout=120)
    return start, time.monotonic()


def _count(listing):
    return len([line for line in listing.splitlines() if line.strip()])


def loop_devices(world, source_app, sink_app):
    """A direct loop from one app's microphone to the other's speaker."""
    return world.processes.start(
        f"loop-{source_app.name}-{sink_app.name}",
        ["sh", "-c",
         f"exec pacat -r --server=unix:{source_app.sound.socket} --device=microphone "
         f"--raw --format=s16le --rate={RATE} --channels=1 --latency-msec=20 | "
         f"pacat -p --server=unix:{sink_app.sound.socket} --device=speaker "
         f"--raw --format=s16le --rate={RATE} --channels=1 --latency-msec=20"])


class CpuMeter:
    def __init__(self, processes):
        proc_figures.mount_proc()
        self.processes = processes
        self.started = time.monotonic()
        self.ticks = {name: proc_figures.cpu_ticks(pid) for name, pid in processes.items()}
        self.threads = {name: proc_figures.threads(pid) for name, pid in processes.items()}
        self.switches = {name: proc_figures.switches(pid) for name, pid in processes.items()}
        self.thread_switches = {name: self._thread_switches(pid) for name, pid in processes.items()}

    @staticmethod
    def _thread_switches(pid):
        out = {}
        for tid in proc_figures.threads(pid):
            try:
                out[tid] = proc_figures.thread_switches(pid, tid)
            except OSError:
                continue
        return out

    def lines(self):
        elapsed = time.monotonic() - self.started
        out = {}
        for name, pid in self.processes.items():
            share = 100.0 * (proc_figures.cpu_ticks(pid) - self.ticks[name]) / TICKS / elapsed
            per_name = {}
            for tid, (comm, t) in proc_figures.threads(pid).items():
                per_name[comm] = per_name.get(comm, 0) + t - self.threads[name].get(tid, (comm, 0))[1]
            busiest = sorted(per_name.items(), key=lambda kv: -kv[1])[:6]
            threads = ", ".join(f"{c} {100.0 * t / TICKS / elapsed:.1f} %" for c, t in busiest if t)
            wakes = (proc_figures.switches(pid) - self.switches[name]) / elapsed
            # Wake-ups a second of each thread name (its context switches).
            names = {tid: comm for tid, (comm, _) in proc_figures.threads(pid).items()}
            per_wakes = {}
            for tid, count in self._thread_switches(pid).items():
                comm = names.get(tid, "?")
                per_wakes[comm] = per_wakes.get(comm, 0) + count - self.thread_switches[name].get(tid, 0)
            waking = sorted(per_wakes.items(), key=lambda kv: -kv[1])[:6]
            wake_text = ", ".join(f"{c} {n / elapsed:.0f}" for c, n in waking if n)
            out[name] = (share, f"{name}: {share:.1f} % of a core over {elapsed:.0f} s, "
                                f"{wakes:.0f} context switches a second ({threads}; "
                                f"a second: {wake_text})")
        return out


_LATENCY = re.compile(r"(Buffer|Sink|Source) Latency: (\d+) usec")


def stream_latencies(app):
    """PulseAudio's account of the app's streams: buffer and device latency
    of its playback and of its recording, in ms."""
    out = []
    for kind in ("sink-inputs", "source-outputs"):
        text = app.sound.pactl("list", kind)
        for block in text.split("\n\n"):
            if "kandro" not in block.lower() and "qt" not in block.lower():
                continue
            found = ", ".join(f"{k.lower()} {int(v) / 1000:.0f} ms" for k, v in _LATENCY.findall(block))
            if found:
                out.append(f"{kind} {found}")
    return "; ".join(out) or "no streams"


_DEPTH = re.compile(r"audio playout this call: .*")


def playout_line(app):
    found = _DEPTH.findall(app.proc.log_text())
    return found[-1] if found else "no playout summary"


@scenario(accounts=("alice", "bob"), timeout=600)
def call_delay(world):
    """Mouth-to-ear delay both ways and CPU of a voice call, against a direct
    loop through the same devices."""
    wav = bursts_wav(os.path.join(world.artifacts, "bursts.wav"))
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    taps = {
        "alice-mouth": Tap(world, alice.sound, "microphone", "alice-mouth"),
        "bob-ear": Tap(world, bob.sound, "speaker.monitor", "bob-ear"),
        "bob-mouth": Tap(world, bob.sound, "microphone", "bob-mouth"),
        "alice-ear": Tap(world, alice.sound, "speaker.monitor", "alice-ear"),
    }
    until(lambda: all(t.origin is not None for t in taps.values()), "the recordings to run")
    directions = (("alice to bob", alice, bob, "alice-mouth", "bob-ear"),
                  ("bob to alice", bob, alice, "bob-mouth", "alice-ear"))

    spans = {}
    for label, speaker, hearer, _, _ in directions:
        before = _count(hearer.sound.pactl("list", "short", "sink-inputs"))
        loop = loop_devices(world, speaker, hearer)
        until(lambda: _count(hearer.sound.pactl("list", "short", "sink-inputs")) > before or
              not loop.running(), "the direct loop to play", timeout=20)
        if not loop.running():
            raise RuntimeError("the direct loop ended: " + loop.log_text())
        spans[("baseline", label)] = say(world, speaker, wav)
        loop.stop()
        world.processes.forget(loop)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.wait_peer_status(alice, "online")
    calls.place(alice, "audio")
    calls.answer(bob)
    for app in (alice, bob):
        calls.wait_in_call(app)
    # The steady part: after the first seconds, when the playout has caught
    # up with the start.
    for app in (alice, bob):
        calls.wait_call_seconds(app, 3)
    cpu = CpuMeter({"alice": alice.pid, "bob": bob.pid, "server": world.server.proc.pid})
    latencies = {}
    for label, speaker, hearer, _, _ in directions:
        spans[("call", label)] = say(world, speaker, wav)
        latencies[hearer.name] = stream_latencies(hearer)
    used = cpu.lines()
    calls.hang_up(alice)
    until(lambda: not calls.in_call(bob), "the call to end at bob")
    until(lambda: calls.playout(alice) and calls.playout(bob), "the call summaries")
    for t in taps.values():
        t.stop()

    lines = []
    medians = {}
    for phase in ("baseline", "call"):
        for label, _, _, mouth, ear in directions:
            start, end = spans[(phase, label)]
            text, median = summary(f"{phase}, {label}", delays(taps[mouth], taps[ear], start, end))
            medians[(phase, label)] = median
            lines.append(text)
    for label, _, _, _, _ in directions:
        base, call = medians[("baseline", label)], medians[("call", label)]
        if base and call:
            lines.append(f"mouth-to-ear {label} {call:.0f} ms (goal <= 150 ms), "
                         f"{call / base:.2f} x the direct loop's {base:.0f} ms, "
                         f"{call - base:.0f} ms added by the call")
    for name in ("alice", "bob", "server"):
        lines.append(used[name][1])
    for name in ("alice", "bob"):
        lines.append(f"cpu per call-second, {name}: {used[name][0] / 100:.3f} of a core "
                     f"(goal <= 0.10)")
    for app in (alice, bob):
        lines.append(f"{app.name}'s streams during the call: {latencies[app.name]}")
        lines.append(f"{app.name}: {playout_line(app)}")
    for line in lines:
        world.log(line)
        print(line, flush=True)

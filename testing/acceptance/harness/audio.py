"""Sound for one app: a PulseAudio server of its own whose default speaker is
a null sink ("speaker", recorded through its monitor) and whose default
microphone ("microphone") is fed from WAV files.

Each app gets its own server so that its default devices are its own; the
app finds it through PULSE_SERVER. The microphone is the monitor of a second
null sink ("microphone_feed") remapped into an ordinary source: it gives
silence when nothing plays into it and plays a WAV at its real pace.
"""

import os
import wave

from . import procs
from .wait import until


def speech_wav(path, text, voice="en", rate_wpm=150):
    """Writes `text` spoken by espeak-ng to the WAV file `path`."""
    procs.run(["espeak-ng", "-v", voice, "-s", str(rate_wpm), "-w", path, text], timeout=60)
    return path


class Sound:
    def __init__(self, processes, folder, name):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.socket = os.path.join(folder, "pulse.sock")
        home = os.path.join(folder, "home")
        runtime = os.path.join(folder, "run")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=home)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("DISPLAY", None)
        modules = [
            f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
            "module-null-sink sink_name=speaker sink_properties=device.description=Speaker",
            "module-null-sink sink_name=microphone_feed",
            "module-remap-source source_name=microphone master=microphone_feed.monitor "
            "source_properties=device.description=Microphone",
        ]
        argv = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--system=no", "--log-target=stderr"]
        for m in modules:
            argv += ["-L", m]
        self.proc = processes.start(f"pulse-{name}", argv, env=env)
        self.env = {"PULSE_SERVER": "unix:" + self.socket}
        until(self._answers, f"PulseAudio of {name}", timeout=20)
        self.pactl("set-default-sink", "speaker")
        self.pactl("set-default-source", "microphone")

    def _answers(self):
        if not self.proc.running():
            raise RuntimeError("PulseAudio stopped: " + self.proc.log_text())
        return procs.run(["pactl", "info"], env=self._client_env(), check=False,
                         timeout=10).returncode == 0

    def _client_env(self):
        return dict(os.environ, **self.env)

    def pactl(self, *args):
        return procs.run(["pactl", *args], env=self._client_env(), timeout=20).stdout

    def play_into_microphone(self, processes, wav):
        """Plays `wav` into the microphone at its real pace; returns the
        player's process (it ends with the file)."""
        return processes.start("paplay", ["paplay", "--device=microphone_feed", wav],
                               env=self._client_env())

    def record_speaker(self, processes, path):
        """Records what the app plays on its speaker into the WAV `path`
        until the returned process is stopped."""
        return processes.start("parecord", ["parecord", "--device=speaker.monitor",
                                            "--file-format=wav", path],
                               env=self._client_env())


def read_mono(path):
    """The samples of a 16-bit WAV as floats in [-1, 1] (channels averaged)
    and its rate."""
    with wave.open(path, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        frames = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f"{path}: {width * 8}-bit samples")
    import array
    data = array.array("h", frames)
    if channels > 1:
        data = [sum(data[i:i + channels]) / channels for i in range(0, len(data), channels)]
    return [s / 32768.0 for s in data], rate


def rms(samples):
    if not samples:
        return 0.0
    return (sum(s * s for s in samples) / len(samples)) ** 0.5


def best_correlation(recorded, source, rate, step_ms=10, max_lag_s=10.0):
    """The highest normalised correlation of the envelope of `source` with
    that of `recorded` over lags from 0 to `max_lag_s` (the recording may
    start before the sound arrives). Envelopes (RMS per `step_ms`) rather
    than raw samples, so that a codec's phase changes do not matter. Near 1
    for the same sound, near 0 for silence or another sound."""
    step = max(1, int(rate * step_ms / 1000))

    def envelope(samples):
        return [rms(samples[i:i + step]) for i in range(0, len(samples) - step + 1, step)]

    a, b = envelope(recorded), envelope(source)
    if not a or not b:
        return 0.0
    b_mean = sum(b) / len(b)
    b0 = [v - b_mean for v in b]
    b_norm = sum(v * v for v in b0) ** 0.5
    if b_norm == 0:
        return 0.0
    best = 0.0
    max_lag = min(len(a) - 1, int(max_lag_s * 1000 / step_ms))
    for lag in range(0, max(0, max_lag) + 1):
        window = a[lag:lag + len(b)]
        if len(window) < len(b) // 2:
            break
        mean = sum(window) / len(window)
        w0 = [v - mean for v in window]
        w_norm = sum(v * v for v in w0) ** 0.5
        if w_norm == 0:
            continue
        c = sum(x * y for x, y in zip(w0, b0)) / (w_norm * b_norm)
        best = max(best, c)
    return best

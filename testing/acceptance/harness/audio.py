"""Sound for one app: a PulseAudio server of its own whose default speaker is
a null sink ("speaker", recorded through its monitor) and whose default
microphone ("microphone") is fed from WAV files.

Each app gets its own server so that its default devices are its own; the
app finds it through PULSE_SERVER. The microphone is the monitor of a second
null sink ("microphone_feed") remapped into an ordinary source: it gives
silence when nothing plays into it and plays a WAV at its real pace. The null
sinks do not rewind: a rewind would replace sound that their monitors have
already passed on, and a recording would lose the start of what a client
with a large buffer plays.

    wav = audio.speech_wav(path, "Hello")          # espeak-ng
    rec = app.sound.record_speaker(world.processes, out_path)
    app.sound.play_into_microphone(world.processes, wav)
    ...
    rec.stop(sig=signal.SIGINT)
    assert heard.measure(out_path, wav).heard()    # harness.heard
"""

import os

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
            "module-null-sink sink_name=speaker norewinds=1 sink_properties=device.description=Speaker",
            "module-null-sink sink_name=microphone_feed norewinds=1",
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
        until the returned process is stopped (stop it with SIGINT so that
        the file is closed properly: `proc.stop(sig=signal.SIGINT)`)."""
        return self.record(processes, path, "speaker.monitor")

    def record(self, processes, path, device):
        """Records `device` (a source: "speaker.monitor", "microphone") into
        the WAV `path`; returns once the recording runs."""
        before = self._source_outputs()
        proc = processes.start("parecord", ["parecord", f"--device={device}",
                                            "--file-format=wav", path],
                               env=self._client_env())
        until(lambda: len(self._source_outputs()) > len(before) or not proc.running(),
              f"the recording of {device} to run", timeout=20)
        if not proc.running():
            raise RuntimeError("parecord ended: " + proc.log_text())
        return proc

    def _source_outputs(self):
        return [line for line in self.pactl("list", "short", "source-outputs").splitlines()
                if line.strip()]

#!/usr/bin/env python3
"""The measure of what a speaker carried, on a sentence that went through the
voice codec as a call's does, and on what must not pass for it: noise with
the sentence's spectrum and loudness, the sentence a tritone higher, and the
sentence with a second cut out of its middle. What a call's player does to
catch up (a pause, then the speech a little faster, or single frames left
out) must still pass."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import heard  # noqa: E402

SENTENCE = ("Hi alice, bob here, I can hear you well. Pack my box with five dozen liquor jugs, "
            "six, seven, eight, nine, ten.")
OTHER = "Hello bob, this is alice calling. The quick brown fox jumps over the lazy dog."
# Where the recording starts before the sentence, as a speaker's recording does.
DELAY_S = 0.7
RECORDED_RATE = 44100


def run(*argv):
    subprocess.run(argv, check=True, capture_output=True, timeout=120)


def write(path, samples, rate, channels=1):
    data = np.clip(np.round(np.asarray(samples) * 32767), -32768, 32767).astype("<i2")
    if channels > 1:
        data = np.repeat(data, channels)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


class Heard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.said = cls.speech("said", SENTENCE)
        cls.other = cls.speech("other", OTHER)
        # The sentence as a call plays it: Opus at a voice call's bitrate,
        # decoded at 48 kHz, then recorded in stereo at 44.1 kHz, later than
        # the recording's start and followed by silence.
        opus = cls.path("said.opus")
        run("opusenc", "--quiet", "--bitrate", "24", "--speech", cls.said, opus)
        decoded = cls.path("decoded.wav")
        run("opusdec", "--quiet", "--rate", "48000", opus, decoded)
        played = cls.path("played.wav")
        run("sox", decoded, "-r", str(RECORDED_RATE), "-c", "1", played,
            "pad", str(DELAY_S), "2")
        cls.samples, _ = heard.read(played)
        cls.recorded = cls.recording("recorded", cls.samples)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir, name)

    @classmethod
    def speech(cls, name, text):
        raw, path = cls.path(name + ".raw.wav"), cls.path(name + ".wav")
        run("espeak-ng", "-v", "en", "-s", "150", "-w", raw, text)
        run("sox", raw, path, "pad", "0.5", "1.5")
        return path

    @classmethod
    def recording(cls, name, samples):
        path = cls.path(name + ".wav")
        write(path, samples, RECORDED_RATE, channels=2)
        return path

    def measure(self, samples, said=None):
        path = self.recording(self.id().rsplit(".", 1)[-1], samples)
        result = heard.measure(path, said or self.said, max_lag_s=10)
        print(f"{self.id().rsplit('.', 1)[-1]}: {result.summary()}", file=sys.stderr)
        return result

    def at(self, seconds):
        return int(seconds * RECORDED_RATE)

    def test_the_sentence_through_the_codec_is_heard_whole(self):
        h = heard.measure(self.recorded, self.said, max_lag_s=10)
        print(f"through the codec: {h.summary()}", file=sys.stderr)
        self.assertTrue(h.heard(), h.summary())
        self.assertGreater(h.peak, 0.7)
        self.assertAlmostEqual(h.delay_s, DELAY_S, delta=0.02)

    def test_silence_and_another_sentence_are_not_heard(self):
        for name, result in (
                ("silence", self.measure(np.zeros_like(self.samples))),
                ("another sentence", heard.measure(self.recorded, self.other, max_lag_s=10))):
            with self.subTest(name):
                self.assertFalse(result.heard(), result.summary())
                self.assertLess(result.found, 0.3, result.summary())

    def test_noise_shaped_like_the_speech_is_not_heard(self):
        # The sentence's own spectrum with random phases, given the loudness
        # of the sentence at every 10 ms: as loud as it at every moment.
        x = self.samples
        rng = np.random.default_rng(7)
        spectrum = np.abs(np.fft.rfft(x))
        noise = np.fft.irfft(spectrum * np.exp(2j * np.pi * rng.random(len(spectrum))), len(x))
        step = self.at(0.01)
        levels = np.array([np.sqrt(np.mean(x[i:i + step] ** 2)) for i in range(0, len(x), step)])
        envelope = np.repeat(levels, step)[:len(x)]
        noise = noise / np.sqrt(np.mean(noise ** 2)) * envelope
        h = self.measure(noise)
        self.assertFalse(h.heard(), h.summary())
        self.assertLess(h.peak, 0.2, h.summary())
        self.assertLess(h.found, 0.3, h.summary())

    def test_the_sentence_at_another_pitch_is_not_heard(self):
        shifted = self.path("shifted.wav")
        run("sox", self.recorded, shifted, "pitch", "600")
        h = heard.measure(shifted, self.said, max_lag_s=10)
        print(f"600 cents higher: {h.summary()}", file=sys.stderr)
        self.assertFalse(h.heard(), h.summary())
        self.assertLess(h.peak, 0.2, h.summary())
        self.assertLess(h.found, 0.3, h.summary())

    def test_a_second_cut_out_of_the_sentence_is_a_hole(self):
        x = self.samples.copy()
        middle = self.at(DELAY_S + 4.0)
        x[middle:middle + self.at(1.0)] = 0
        h = self.measure(x)
        self.assertFalse(h.heard(), h.summary())
        self.assertGreater(h.longest_hole_s, 0.2, h.summary())

    def test_what_the_player_does_to_catch_up_is_heard(self):
        x = self.samples
        # A stall of 0.3 s, then the next 3 s played 10 % faster.
        stall, end = self.at(DELAY_S + 2.5), self.at(DELAY_S + 5.5)
        before, after = self.path("before.wav"), self.path("faster.wav")
        write(before, x[stall:end], RECORDED_RATE)
        run("sox", before, after, "tempo", "-s", "1.1")
        faster, _ = heard.read(after)
        stalled = np.concatenate([x[:stall], np.zeros(self.at(0.3)), faster, x[end:]])
        # One frame of 20 ms left out of every five for 4 s, silences included.
        kept = np.ones(len(x), dtype=bool)
        for t in np.arange(DELAY_S + 1.5, DELAY_S + 5.5, 0.1):
            kept[self.at(t):self.at(t + 0.02)] = False
        for name, samples in (("a stall and a faster catch-up", stalled),
                              ("frames skipped", x[kept])):
            with self.subTest(name):
                h = self.measure(samples)
                self.assertTrue(h.heard(), f"{name}: {h.summary()}")


if __name__ == "__main__":
    unittest.main()

"""Whether a recording of a speaker carries a sentence that was said: the
words themselves, whole, not just something as loud at the same moments.

    h = heard.measure(recorded_wav, said_wav, max_lag_s=40)
    world.log(h.summary())
    assert h.heard(), h.summary()

Both sounds are taken to 4 kHz (band-limited, so up to 2 kHz: the voiced
part of speech, where a voice codec keeps the waveform) and compared sample
by sample:

- `peak` and `delay_s`: the highest normalised cross-correlation of the
  whole sentence against the recording, and the delay at which it stands.
  Another voice, noise shaped like the speech or the same words at another
  pitch give no peak; the sentence itself gives one, lowered where the
  delay changes while it plays (a call's player catches up after a stall).
- Each 20 ms frame of the sentence that carries sound (its voiced part) is
  looked for in the recording around the delay of the frames before it:
  within `TRACK_S`, which follows a player speeding up or skipping one
  frame, and when it is not found there, up to `STALL_S` later (a stall
  makes the rest of the sentence come later) with a stricter bar. A frame
  is found when its correlation there reaches `FOUND`.
- `found`: the share of the sentence's sounding frames found;
  `longest_hole_s`: the longest run of sounding frames not found, in
  seconds of sound (the silences between words neither count nor end a
  hole). The player conceals at most three frames of a gap (60 ms) before
  it goes silent, so a longer hole is sound the person did not hear.

Figures (see heard_test.py, which keeps them): a sentence through Opus, the
resamplings and the speaker scores a peak of 0.76-0.92 with 99-100 % found
and no hole over 40 ms; noise with the sentence's spectrum and loudness
finds under 5 %, the sentence a tritone higher under 10 %, and a second of
the sentence cut out leaves a hole of some 0.4 s of sound.
"""

import wave
from dataclasses import dataclass, field

import numpy as np

RATE = 4000
FRAME_S = 0.02
# Each frame is matched with the 40 ms around it: long enough that two
# pieces of unrelated sound rarely line up, short enough that a player's
# change of pace moves it by far less than a pitch period.
WINDOW_S = 0.04
TRACK_S = 0.03
CATCH_UP = 0.5
STALL_S = 1.5
FOUND = 0.5
# Where the delay is looked for again, 300 ms of the sentence must fit:
# over a wide search a single frame of a voice lines up with another place
# of the same voice too often (the same vowel, said again).
REFIND_S = 0.3
REFOUND = 0.6
# A frame carries sound when its level is above this share of the
# sentence's loud frames (the 90th percentile).
SOUNDING = 0.2
# What passes as heard: nearly every sounding frame found, and no hole
# longer than the player conceals.
WHOLE = 0.9
CONCEALED_S = 0.06


def read(path):
    """The samples of a 16-bit WAV as floats in [-1, 1], channels averaged,
    and its rate."""
    with wave.open(path, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        frames = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f"{path}: {width * 8}-bit samples")
    data = np.frombuffer(frames, dtype="<i2").astype(np.float64) / 32768.0
    if channels > 1:
        data = data[:len(data) // channels * channels].reshape(-1, channels).mean(axis=1)
    return data, rate


def resample(samples, rate, to=RATE):
    """`samples` at the rate `to`, band-limited to its half (the spectrum
    cut or padded), without their mean."""
    n = int(round(len(samples) * to / rate))
    if n == 0 or len(samples) == 0:
        return np.zeros(0)
    spectrum = np.fft.rfft(samples)
    kept = np.zeros(n // 2 + 1, dtype=complex)
    m = min(len(kept), len(spectrum))
    kept[:m] = spectrum[:m]
    out = np.fft.irfft(kept, n) * (n / len(samples))
    return out - out.mean()


def load(path):
    samples, rate = read(path)
    return resample(samples, rate)


def correlations(recorded, piece):
    """The normalised cross-correlation of `piece` with `recorded` at every
    start from 0 to len(recorded) - len(piece); 0 where the recording is
    silent."""
    count = len(recorded) - len(piece) + 1
    if count <= 0 or not np.any(piece):
        return np.zeros(max(count, 0))
    size = 1 << (len(recorded) + len(piece) - 1).bit_length()
    products = np.fft.irfft(np.fft.rfft(recorded, size) * np.conj(np.fft.rfft(piece, size)),
                            size)[:count]
    energy = np.concatenate([[0.0], np.cumsum(recorded * recorded)])
    windows = energy[len(piece):] - energy[:count]
    norm = np.sqrt(windows * np.dot(piece, piece))
    # Silence (or rounding noise in it) correlates with nothing.
    quiet = windows < 1e-9 * len(piece)
    return np.where(quiet, 0.0, products / np.where(quiet, 1.0, norm))


@dataclass
class Heard:
    peak: float
    delay_s: float
    found: float
    longest_hole_s: float
    frames: list = field(default_factory=list)  # per frame: None (silent), else its best

    def heard(self, whole=WHOLE, hole_s=CONCEALED_S):
        return self.found >= whole and self.longest_hole_s <= hole_s + 1e-9

    def summary(self):
        return (f"peak {self.peak:.2f} at {self.delay_s:.2f} s, {self.found:.0%} of the sounding "
                f"frames found, longest hole {self.longest_hole_s:.2f} s")

    def picture(self):
        """One character per frame: '.' silent, '#' found, '_' not found."""
        return "".join("." if v is None else ("#" if v >= FOUND else "_") for v in self.frames)


def measure(recorded_wav, said_wav, max_lag_s=10.0):
    """How the recording `recorded_wav` carries `said_wav`, said into it at
    most `max_lag_s` after the recording started."""
    return measure_samples(load(recorded_wav), load(said_wav), max_lag_s)


def measure_samples(recorded, said, max_lag_s=10.0):
    """`measure` on samples at RATE."""
    said = np.asarray(said, dtype=np.float64)
    # The recording may stop before the sentence's trailing silence.
    recorded = np.concatenate([np.asarray(recorded, dtype=np.float64), np.zeros(len(said))])
    whole = correlations(recorded[:int(max_lag_s * RATE) + len(said)], said)
    if len(whole) == 0:
        return Heard(0.0, 0.0, 0.0, len(said) / RATE)
    delay = int(np.argmax(whole))
    peak = float(whole[delay])

    step, width = int(FRAME_S * RATE), int(WINDOW_S * RATE)
    track, stall = int(TRACK_S * RATE), int(STALL_S * RATE)
    starts = range(0, max(0, len(said) - width) + 1, step)
    levels = np.array([np.sqrt(np.mean(said[s:s + width] ** 2)) for s in starts])
    loud = np.percentile(levels, 90) if len(levels) else 0.0
    frames, lag, last = [], delay, 0
    for start, level in zip(starts, levels):
        if loud == 0 or level <= SOUNDING * loud:
            frames.append(None)
            continue
        piece = said[start:start + width]
        best, best_lag = _best(recorded, piece, start, lag - track, lag + track)
        if best < FOUND:
            # Lost: the delay may have changed while nothing was found. The
            # sentence from here on, a piece long enough to stand for this
            # place of it alone, is looked for over every delay it may have
            # taken since (catching up, the player skips at most every other
            # frame: the delay shrinks by at most half the time since the
            # last frame found; a stall makes it grow), and the frame is
            # matched again near where that piece fits.
            reach = track + int(CATCH_UP * (start - last))
            context = said[start:start + int(REFIND_S * RATE)]
            fit, fit_lag = _best(recorded, context, start, lag - reach, lag + stall)
            if fit >= REFOUND:
                best, best_lag = _best(recorded, piece, start, fit_lag - track, fit_lag + track)
        if best >= FOUND:
            lag, last = best_lag, start
        frames.append(best)

    sounding = [v for v in frames if v is not None]
    found = sum(v >= FOUND for v in sounding) / len(sounding) if sounding else 0.0
    longest = run = 0
    for v in sounding:
        run = run + 1 if v < FOUND else 0
        longest = max(longest, run)
    return Heard(peak, delay / RATE, found, longest * FRAME_S, frames)


def _best(recorded, piece, start, low, high):
    """The best correlation of `piece` (which starts at `start` of the
    sentence) with the recording at delays `low`..`high`, and its delay."""
    low = max(low, -start)
    first, last = start + low, min(start + high, len(recorded) - len(piece))
    if last < first:
        return 0.0, low
    c = correlations(recorded[first:last + len(piece)], piece)
    i = int(np.argmax(c))
    return float(c[i]), first + i - start

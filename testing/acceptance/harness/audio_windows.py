"""How much a recording sounds like a source when the delay between them may
change while it plays: a call's player catches up after a stall by playing
pauses shorter and speech a little faster, so a sentence heard through a
call can arrive 300 ms later at its start than at its end. One fixed lag
then fits only part of the sentence.

    score, lags = audio_windows.similarity(recorded_wav, source_wav, max_lag_s=40)

The source's envelope (RMS per 10 ms, as in harness.audio) is first placed
where it fits the recording best as a whole (one lag over 0..max_lag_s);
then each window of WINDOW_S of the source is matched on a lag of its own,
searched within DRIFT_S of that one. The score is the mean of the windows'
correlations weighted by how much sound each window of the source carries,
so a window of near silence counts little. Silence in the recording gives 0
in every window; another sentence matches no window well (each window is
still 2 s of envelope against 2 s, and a lag searched in ±0.4 s cannot make
unrelated speech line up over 2 s).
"""

from . import audio

STEP_MS = 10
WINDOW_S = 2.0
# How far a window's lag may stray from the whole sentence's: more than the
# player lets go of after the longest stall seen in these calls (about
# 300 ms), less than a word.
DRIFT_S = 0.4


def _envelope(samples, step):
    return [audio.rms(samples[i:i + step]) for i in range(0, len(samples) - step + 1, step)]


def _correlation(x, y):
    n = min(len(x), len(y))
    if n == 0:
        return 0.0
    x, y = x[:n], y[:n]
    mx, my = sum(x) / n, sum(y) / n
    x0 = [v - mx for v in x]
    y0 = [v - my for v in y]
    nx = sum(v * v for v in x0) ** 0.5
    ny = sum(v * v for v in y0) ** 0.5
    if nx == 0 or ny == 0:
        return 0.0
    return sum(p * q for p, q in zip(x0, y0)) / (nx * ny)


def _best_lag(a, b, lags):
    best, best_lag = 0.0, None
    for lag in lags:
        if lag < 0:
            continue
        window = a[lag:lag + len(b)]
        # The recording may stop before the source's trailing silence.
        if len(window) < len(b) // 2:
            break
        c = _correlation(window, b)
        if c > best:
            best, best_lag = c, lag
    return best, best_lag


def similarity(recorded_wav, source_wav, max_lag_s=10.0):
    """The weighted mean over the source's windows of their best envelope
    correlation with the recording near the sentence's own lag, and the
    windows' lags in seconds (None where nothing matched)."""
    recorded, rate = audio.read_mono(recorded_wav)
    source, source_rate = audio.read_mono(source_wav)
    source = audio.resample(source, source_rate, rate)
    step = max(1, int(rate * STEP_MS / 1000))
    a, b = _envelope(recorded, step), _envelope(source, step)
    if not a or not b:
        return 0.0, []
    max_lag = min(len(a) - 1, int(max_lag_s * 1000 / STEP_MS))
    whole, lag0 = _best_lag(a, b, range(0, max_lag + 1))
    if lag0 is None:
        return 0.0, []
    width = int(WINDOW_S * 1000 / STEP_MS)
    drift = int(DRIFT_S * 1000 / STEP_MS)
    starts = list(range(0, max(1, len(b) - width // 2), width))
    total = weight_sum = 0.0
    lags = []
    for k, start in enumerate(starts):
        # The last window takes the rest of the source.
        end = starts[k + 1] if k + 1 < len(starts) else len(b)
        piece = b[start:end]
        mean = sum(piece) / len(piece)
        weight = sum((v - mean) ** 2 for v in piece) ** 0.5
        c, lag = _best_lag(a[start:], piece, range(lag0 - drift, lag0 + drift + 1))
        total += c * weight
        weight_sum += weight
        lags.append(None if lag is None else lag * STEP_MS / 1000)
    return (total / weight_sum if weight_sum else 0.0), lags

// Test-only helpers of the audio tests: the speech fixtures (16-bit WAV files
// made at build time) read as float samples, and a signal-to-noise measure.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/media/audio/audio_input.h"

namespace kandro::media::testing {

struct Wav {
  AudioFormat format;
  std::vector<float> samples;  // interleaved
  size_t frames() const { return samples.size() / static_cast<size_t>(format.channels); }
};

inline uint32_t le(const std::vector<char>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// Reads a 16-bit PCM WAV file; an empty result when it is not one.
inline Wav readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav w;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return w;
  size_t at = 12;
  int bits = 0;
  while (at + 8 <= b.size()) {
    const uint32_t size = le(b, at + 4, 4);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      w.format.channels = static_cast<int>(le(b, at + 10, 2));
      w.format.sampleRate = le(b, at + 12, 4);
      bits = static_cast<int>(le(b, at + 22, 2));
    } else if (std::memcmp(b.data() + at, "data", 4) == 0 && bits == 16) {
      const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
      w.samples.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const auto s = static_cast<int16_t>(le(b, at + 8 + 2 * i, 2));
        w.samples[i] = static_cast<float>(s) / 32768.0f;
      }
      return w;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

inline std::string fixture(const char* name) {
  std::string path(KANDRO_AUDIO_TESTDATA);
  path.append("/").append(name);
  return path;
}

// 16-bit samples of a mono float signal.
inline std::vector<int16_t> toPcm16(const std::vector<float>& x) {
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lround(std::clamp(x[i], -1.0f, 1.0f) * 32767.0f));
  }
  return out;
}

// Signal-to-noise ratio in dB of `got` against `ref`, over `n` samples.
inline double snrDb(const int16_t* ref, const int16_t* got, size_t n) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    signal += static_cast<double>(ref[i]) * ref[i];
    const double d = static_cast<double>(ref[i]) - got[i];
    noise += d * d;
  }
  if (noise == 0) return 200.0;
  return 10.0 * std::log10(signal / noise);
}

// How much `recorded` sounds like `source` (both mono at `rate`), from their
// loudness envelopes (RMS per 10 ms): envelopes rather than samples, so that
// the phase changes of a codec or a resampler do not matter. Near 1 for the
// same sound, near 0 for silence or another sound.
//
// The recording may start up to `maxLagSeconds` before the sound arrives:
// the best lag for the whole sound is found first (where at least half of it
// is recorded). A player may then shorten
// a pause by a few tens of milliseconds to take back delay, which moves what
// follows: each second of the sound is compared at its own best lag within
// 40 ms of the second before it, and the seconds' correlations are weighed by
// their loudness; a second not recorded counts as not heard. Silenced
// pieces of the sound lower every second they fall in; a shift does not.
// The envelopes are taken every 2.5 ms, each over 10 ms, and lags are tried
// at that step: where the sound falls between two of the recording's
// windows is chance (when the recording started, a 5 ms quiet stretch a
// player skipped), and with windows 10 ms apart the whole sentence heard
// perfectly but 5 ms off them scored only 0.97.
inline double envelopeSimilarity(const std::vector<float>& recorded,
                                 const std::vector<float>& source, double rate,
                                 double maxLagSeconds) {
  const auto window = static_cast<size_t>(rate / 100);
  constexpr size_t kPerWindow = 4;  // envelope points per window
  const size_t hop = window / kPerWindow;
  const auto envelope = [window, hop](const std::vector<float>& x) {
    std::vector<double> e;
    for (size_t at = 0; hop > 0 && at + window <= x.size(); at += hop) {
      double sum = 0;
      for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(x[i]) * x[i];
      e.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return e;
  };
  const std::vector<double> a = envelope(recorded);
  const std::vector<double> b = envelope(source);
  if (a.empty() || b.empty()) return 0;
  // The energy of b[from, to) about its own mean: what a part of the sound
  // weighs.
  const auto energyOf = [&](size_t from, size_t to) {
    double mean = 0, energy = 0;
    for (size_t i = from; i < to; ++i) mean += b[i];
    mean /= static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) energy += (b[i] - mean) * (b[i] - mean);
    return energy;
  };
  // The normalised correlation of `a` from `lag` on with b[from, to), each
  // centred on its own mean.
  const auto correlation = [&](size_t lag, size_t from, size_t to) {
    const size_t n = std::min(to - from, lag + from < a.size() ? a.size() - lag - from : 0);
    // Less than half of this part recorded: it counts as not heard.
    if (n < (to - from) / 2 || n == 0) return -1.0;
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < n; ++i) {
      meanA += a[lag + from + i];
      meanB += b[from + i];
    }
    meanA /= static_cast<double>(n);
    meanB /= static_cast<double>(n);
    double dot = 0, normA = 0, normB = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = a[lag + from + i] - meanA, y = b[from + i] - meanB;
      dot += x * y;
      normA += x * x;
      normB += y * y;
    }
    if (normA == 0 || normB == 0) return 0.0;
    return dot / std::sqrt(normA * normB);
  };
  double best = 0;
  size_t bestLag = 0;
  const auto maxLag = static_cast<size_t>(maxLagSeconds * 100) * kPerWindow;
  for (size_t lag = 0; lag <= maxLag && lag < a.size(); ++lag) {
    const double c = correlation(lag, 0, b.size());
    if (c < -0.5) break;  // less than half of the sound recorded from here on
    if (c > best) {
      best = c;
      bestLag = lag;
    }
  }
  constexpr size_t kSecond = 100 * kPerWindow, kDrift = 4 * kPerWindow;
  double weighed = 0, weights = 0;
  size_t lag = bestLag;
  for (size_t from = 0; from < b.size(); from += kSecond) {
    const size_t to = std::min(b.size(), from + kSecond);
    const double weight = energyOf(from, to);
    double segmentBest = -1;
    size_t segmentLag = lag;
    for (size_t l = lag > kDrift ? lag - kDrift : 0; l <= lag + kDrift; ++l) {
      const double c = correlation(l, from, to);
      if (c > segmentBest) {
        segmentBest = c;
        segmentLag = l;
      }
    }
    weighed += std::max(segmentBest, 0.0) * weight;
    weights += weight;
    lag = segmentLag;
  }
  return weights > 0 ? weighed / weights : 0.0;
}

}  // namespace kandro::media::testing

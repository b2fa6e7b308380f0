#include "app/sounds/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QtEndian>

namespace kandro::sounds {

namespace {

// One tone: starts at `at` seconds, lasts `length`, glides from `freq` to
// `toFreq`, and fades out with time constant `decay` (seconds).
struct Tone {
  double at;
  double length;
  double freq;
  double toFreq;
  double decay;
  double level;
  // Adds the octave for a rounder, bell-like colour.
  bool bell;
};

struct Recipe {
  const char* name;
  double seconds;
  std::vector<Tone> tones;
};

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      {"message_received",
       0.45,
       {{0, 0.2, 880, 880, 0.08, 0.6, true}, {0.12, 0.3, 1318.5, 1318.5, 0.1, 0.5, true}}},
      {"message_sent", 0.25, {{0, 0.22, 660, 990, 0.06, 0.5, false}}},
      {"chime",
       0.9,
       {{0, 0.9, 1046.5, 1046.5, 0.3, 0.5, true}, {0.1, 0.8, 1568, 1568, 0.25, 0.3, true}}},
      {"pop", 0.12, {{0, 0.12, 400, 900, 0.03, 0.7, false}}},
      // One ring cycle: two bursts and a pause; the player loops it.
      {"call_ring",
       2.0,
       {{0, 0.4, 440, 440, 0.5, 0.45, true},
        {0.05, 0.35, 480, 480, 0.5, 0.35, false},
        {0.5, 0.4, 440, 440, 0.5, 0.45, true},
        {0.55, 0.35, 480, 480, 0.5, 0.35, false}}},
      {"call_end",
       0.5,
       {{0, 0.2, 660, 660, 0.1, 0.5, false}, {0.2, 0.3, 440, 440, 0.12, 0.5, false}}},
      {"snd_drop", 0.3, {{0, 0.3, 1400, 500, 0.08, 0.6, false}}},
      {"snd_blip", 0.1, {{0, 0.1, 1200, 1200, 0.04, 0.5, false}}},
      {"snd_bubble", 0.25, {{0, 0.25, 300, 1100, 0.07, 0.6, false}}},
      {"snd_glass", 0.8, {{0, 0.8, 2093, 2093, 0.25, 0.4, true}}},
      {"snd_knock",
       0.3,
       {{0, 0.06, 180, 120, 0.02, 0.9, false}, {0.15, 0.06, 180, 120, 0.02, 0.9, false}}},
      {"snd_ping", 0.5, {{0, 0.5, 1760, 1760, 0.15, 0.5, false}}},
      {"snd_tap", 0.06, {{0, 0.06, 900, 600, 0.01, 0.8, false}}},
      {"snd_marimba",
       0.6,
       {{0, 0.3, 523.3, 523.3, 0.09, 0.6, true}, {0.15, 0.45, 784, 784, 0.1, 0.5, true}}},
      {"snd_swish", 0.35, {{0, 0.35, 200, 2400, 0.15, 0.35, false}}},
      {"snd_tick", 0.04, {{0, 0.04, 3000, 3000, 0.008, 0.6, false}}},
      {"snd_pluck", 0.5, {{0, 0.5, 330, 330, 0.12, 0.7, true}}},
      {"snd_rise", 0.5, {{0, 0.5, 400, 1600, 0.4, 0.45, false}}},
      // One ringback cycle: a second of tone, then quiet; the player loops it.
      {"call_ringback",
       4.0,
       {{0, 1.0, 440, 440, 10, 0.3, false}, {0, 1.0, 480, 480, 10, 0.3, false}}},
  };
  return all;
}

void append16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

void append32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

}  // namespace

QStringList synthesisedSoundNames() {
  QStringList names;
  for (const auto& r : recipes()) {
    names << QLatin1String(r.name);
  }
  return names;
}

QByteArray synthesiseWav(const QString& name) {
  const auto it = std::find_if(recipes().begin(), recipes().end(),
                               [&](const Recipe& r) { return name == QLatin1String(r.name); });
  if (it == recipes().end()) {
    return {};
  }
  const auto frames = static_cast<size_t>(it->seconds * kSynthRate);
  std::vector<double> mix(frames, 0.0);
  for (const Tone& t : it->tones) {
    const auto start = static_cast<size_t>(t.at * kSynthRate);
    const auto count = static_cast<size_t>(t.length * kSynthRate);
    double phase = 0;
    for (size_t i = 0; i < count && start + i < frames; ++i) {
      const double s = static_cast<double>(i) / kSynthRate;
      const double freq = t.freq + (t.toFreq - t.freq) * (s / t.length);
      phase += 2 * std::numbers::pi * freq / kSynthRate;
      // A 5 ms attack and release keep the edges free of clicks.
      const double edge = std::min({1.0, s / 0.005, (t.length - s) / 0.005});
      const double env = edge * std::exp(-s / t.decay);
      double v = std::sin(phase);
      if (t.bell) {
        v = 0.75 * v + 0.25 * std::sin(2 * phase);
      }
      mix[start + i] += t.level * env * v;
    }
  }
  QByteArray pcm;
  pcm.reserve(static_cast<qsizetype>(frames * 2));
  for (double v : mix) {
    const double clamped = std::clamp(v, -1.0, 1.0);
    append16(pcm, static_cast<quint16>(static_cast<qint16>(std::lround(clamped * 32767))));
  }
  QByteArray wav;
  wav.append("RIFF");
  append32(wav, static_cast<quint32>(36 + pcm.size()));
  wav.append("WAVEfmt ");
  append32(wav, 16);
  append16(wav, 1);  // PCM
  append16(wav, 1);  // mono
  append32(wav, kSynthRate);
  append32(wav, kSynthRate * 2);
  append16(wav, 2);
  append16(wav, 16);
  wav.append("data");
  append32(wav, static_cast<quint32>(pcm.size()));
  wav.append(pcm);
  return wav;
}

}  // namespace kandro::sounds

// Test-only helpers of the notes tests: voice notes recorded through the real
// recorder from a hand-driven microphone, a tone's frequency measure, and
// short video notes made by ffmpeg.
#pragma once

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/voice_recorder.h"

namespace kandro::notes::testing {

// Writes `seconds` of a 128×128 test picture at 30 fps with a 440 Hz tone as
// H.264 + AAC MPEG-4 at `path` with ffmpeg; false when that fails.
inline bool writeVideoNote(const QString& path, double seconds) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) return false;
  const QString length = QString::number(seconds);
  QProcess p;
  p.start(ffmpeg, {"-v",
                   "error",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc=size=128x128:rate=30:duration=" + length,
                   "-f",
                   "lavfi",
                   "-i",
                   "sine=frequency=440:duration=" + length,
                   "-c:v",
                   "libx264",
                   "-pix_fmt",
                   "yuv420p",
                   "-c:a",
                   "aac",
                   "-shortest",
                   "-movflags",
                   "+faststart",
                   path});
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline std::vector<float> tone(double hz, size_t samples, float amplitude = 0.4f) {
  std::vector<float> out(samples);
  for (size_t i = 0; i < samples; ++i) {
    out[i] =
        amplitude *
        static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
  }
  return out;
}

// Records `samples` (48 kHz mono) into an Ogg Opus file at `path`. False when
// the recorder fails.
inline bool recordNote(const std::filesystem::path& path, const std::vector<float>& samples) {
  media::testing::HandMicrophone* mic = nullptr;
  VoiceRecorder recorder({[&mic] {
    auto m = std::make_unique<media::testing::HandMicrophone>();
    mic = m.get();
    return m;
  }});
  if (!recorder.start(path).ok()) return false;
  for (size_t at = 0; at < samples.size(); at += 4800) {
    mic->speak(std::vector<float>(
        samples.begin() + static_cast<std::ptrdiff_t>(at),
        samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + 4800, samples.size()))));
  }
  return recorder.stop().has_value();
}

// The frequency in whole hertz between `lowHz` and `highHz` where `x` has
// the most energy (a Goertzel scan at 48 kHz).
inline int peakHz(const std::vector<float>& x, int lowHz, int highHz) {
  int best = lowHz;
  double bestPower = -1;
  for (int hz = lowHz; hz <= highHz; ++hz) {
    const double w = 2 * std::numbers::pi * hz / 48000.0;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
      const double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = hz;
    }
  }
  return best;
}

}  // namespace kandro::notes::testing

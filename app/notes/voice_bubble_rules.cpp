#include "app/notes/voice_bubble_rules.h"

#include <algorithm>

#include "app/notes/voice_levels.h"

namespace kandro::notes {

QList<double> bubbleLevels(const std::optional<store::Bytes>& thumb) {
  QList<double> out;
  out.reserve(kVoiceLevelCount);
  const bool waveform = thumb && thumb->size() == kVoiceLevelCount;
  for (size_t i = 0; i < kVoiceLevelCount; ++i) {
    out.append(waveform ? std::max((*thumb)[i] / 255.0, 0.12) : 0.15);
  }
  return out;
}

QString bubbleSymbol(const BubbleSymbolInput& in) {
  if (in.uploadFailed) return QStringLiteral("arrow.clockwise");
  if (in.filePresent && in.current && in.playing) return QStringLiteral("pause.fill");
  if (in.filePresent) return QStringLiteral("play.fill");
  if (in.expired) return QStringLiteral("clock.badge.xmark");
  return QStringLiteral("arrow.down");
}

double bubbleSeconds(bool current, bool playing, double position,
                     std::optional<int64_t> durationMs) {
  if (current && (playing || position > 0)) return position;
  return durationMs ? static_cast<double>(*durationMs) / 1000.0 : 0.0;
}

QString rateText(float rate) {
  if (rate == 1.0f) return QStringLiteral("1\u00d7");
  if (rate == 1.5f) return QStringLiteral("1.5\u00d7");
  return QStringLiteral("2\u00d7");
}

}  // namespace kandro::notes

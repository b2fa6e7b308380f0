#include "app/notes/recording_strip_rules.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>

namespace kandro::notes {

QString phaseName(RecorderPhase p) {
  switch (p) {
    case RecorderPhase::idle:
      return QStringLiteral("idle");
    case RecorderPhase::recording:
      return QStringLiteral("recording");
    case RecorderPhase::recordingLocked:
      return QStringLiteral("recordingLocked");
    case RecorderPhase::processing:
      return QStringLiteral("processing");
    case RecorderPhase::preview:
      return QStringLiteral("preview");
  }
  return QStringLiteral("idle");
}

std::vector<StripItem> stripItems(RecorderPhase phase, bool voice, bool hasPrepared) {
  using enum StripItem;
  switch (phase) {
    case RecorderPhase::idle:
      return {};
    case RecorderPhase::recording:
      return voice ? std::vector{liveDot, elapsed, levelBars, spacer, cancelHint}
                   : std::vector{liveDot, elapsed, spacer, cancelHint};
    case RecorderPhase::recordingLocked:
      return voice ? std::vector{discard, elapsed, levelBars, spacer}
                   : std::vector{discard, elapsed, spacer};
    case RecorderPhase::processing:
      return {spinner, preparing, spacer};
    case RecorderPhase::preview:
      return hasPrepared ? std::vector{discard, preview} : std::vector{discard};
  }
  return {};
}

QString stripItemName(StripItem item) {
  switch (item) {
    case StripItem::liveDot:
      return QStringLiteral("liveDot");
    case StripItem::elapsed:
      return QStringLiteral("elapsed");
    case StripItem::levelBars:
      return QStringLiteral("levelBars");
    case StripItem::spacer:
      return QStringLiteral("spacer");
    case StripItem::cancelHint:
      return QStringLiteral("cancelHint");
    case StripItem::discard:
      return QStringLiteral("discard");
    case StripItem::spinner:
      return QStringLiteral("spinner");
    case StripItem::preparing:
      return QStringLiteral("preparing");
    case StripItem::preview:
      return QStringLiteral("preview");
  }
  return {};
}

QString noteTime(double seconds) {
  const auto whole = std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(seconds) : 0;
  return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60),
                           static_cast<long long>(whole % 60));
}

double liveDotOpacity(double level) { return 0.4 + 0.6 * std::clamp(level, 0.0, 1.0); }

double videoPreviewTotal(double playerDuration, std::optional<int64_t> durationMs) {
  double total = std::max(0.1, std::isfinite(playerDuration) ? playerDuration : 0.0);
  if (durationMs) total = std::max(total, static_cast<double>(*durationMs) / 1000.0);
  return total;
}

store::UIChatMessage::MediaInfo voicePreviewInfo(const store::MediaPayload& payload,
                                                 const QString& filePath) {
  store::UIChatMessage::MediaInfo info;
  info.fileId = payload.fileId;
  info.type = "voice";
  info.durationMs = payload.durationMs;
  if (payload.thumb) {
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*payload.thumb),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) info.thumb = store::Bytes(decoded.decoded.begin(), decoded.decoded.end());
  }
  info.localPath = filePath.toStdString();
  info.state = store::FileState::done;
  info.isOutgoing = true;
  return info;
}

}  // namespace kandro::notes

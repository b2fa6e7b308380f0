#include "app/media/view/media_bubble_rules.h"

#include <algorithm>
#include <cmath>

namespace kandro::media {
namespace {

double side(std::optional<std::int64_t> value, double fallback) {
  return value ? static_cast<double>(std::max<std::int64_t>(*value, 1)) : fallback;
}

}  // namespace

QSizeF bubbleSize(const QString& type, std::optional<std::int64_t> width,
                  std::optional<std::int64_t> height, std::optional<QSizeF> fixedSize) {
  if (fixedSize) return *fixedSize;
  if (type == QLatin1String("sticker")) return {140, 140};
  const double w = side(width, 4);
  const double h = side(height, 3);
  return {240, std::clamp(240 * h / w, 120.0, 320.0)};
}

double fillAspectRatio(std::optional<std::int64_t> width, std::optional<std::int64_t> height) {
  return std::clamp(side(width, 4) / side(height, 3), 0.75, 3.0);
}

QString durationText(std::int64_t ms) {
  const std::int64_t minutes = ms / 60000;
  const std::int64_t seconds = (ms / 1000) % 60;
  return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

bool showsDurationBadge(const QString& type, std::optional<std::int64_t> durationMs) {
  return type == QLatin1String("video") && durationMs && *durationMs > 0;
}

MediaControl mediaControl(const MediaState& s) {
  if (s.progress) return MediaControl::progressRing;
  if (s.expired && !s.present) return MediaControl::unavailable;
  if (s.uploadFailed) return MediaControl::retry;
  if (!s.present) return MediaControl::download;
  if (s.type == QLatin1String("video")) return MediaControl::play;
  return MediaControl::none;
}

MediaClick mediaClick(const MediaState& s) {
  if (s.spoiler && s.reveal < 1) return MediaClick::reveal;
  if (s.progress) return MediaClick::nothing;
  if (s.uploadFailed) return MediaClick::retry;
  if (s.present) return MediaClick::open;
  if (!s.expired) return MediaClick::download;
  return MediaClick::nothing;
}

double ringFraction(double progress) {
  if (std::isnan(progress)) return 0.02;
  return std::clamp(progress, 0.02, 1.0);
}

QString mediaControlName(MediaControl control) {
  switch (control) {
    case MediaControl::progressRing:
      return QStringLiteral("progressRing");
    case MediaControl::unavailable:
      return QStringLiteral("unavailable");
    case MediaControl::retry:
      return QStringLiteral("retry");
    case MediaControl::download:
      return QStringLiteral("download");
    case MediaControl::play:
      return QStringLiteral("play");
    case MediaControl::none:
      return QStringLiteral("none");
  }
  return QStringLiteral("none");
}

QString mediaClickName(MediaClick click) {
  switch (click) {
    case MediaClick::reveal:
      return QStringLiteral("reveal");
    case MediaClick::nothing:
      return QStringLiteral("nothing");
    case MediaClick::retry:
      return QStringLiteral("retry");
    case MediaClick::open:
      return QStringLiteral("open");
    case MediaClick::download:
      return QStringLiteral("download");
  }
  return QStringLiteral("nothing");
}

}  // namespace kandro::media

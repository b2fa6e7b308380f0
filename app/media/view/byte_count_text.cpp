#include "app/media/view/byte_count_text.h"

#include <cmath>

#include <QLocale>

namespace kandro::media {
namespace {

QString number(double value, int decimals) {
  QString text = QLocale::c().toString(value, 'f', decimals);
  if (decimals > 0) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

// `value` rounded to `decimals` places.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

}  // namespace

QString byteCountText(std::int64_t bytes) {
  if (bytes <= 0) return QStringLiteral("0 KB");
  const double b = static_cast<double>(bytes);
  // Each unit takes over once the rounded figure of the smaller one would
  // reach 1,000 of it.
  const double kb = std::max(1.0, rounded(b / 1e3, 0));
  if (kb < 1000) return number(kb, 0) + QStringLiteral(" KB");
  const double mb = rounded(b / 1e6, 1);
  if (mb < 1000) return number(mb, 1) + QStringLiteral(" MB");
  return number(rounded(b / 1e9, 2), 2) + QStringLiteral(" GB");
}

std::optional<std::int64_t> shownSpeed(double bytesPerSecond) {
  // 2^63 is the first double outside the signed range.
  if (!std::isfinite(bytesPerSecond) || bytesPerSecond <= 0 || bytesPerSecond >= 0x1p63) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(bytesPerSecond);
}

QString speedText(double bytesPerSecond) {
  const auto speed = shownSpeed(bytesPerSecond);
  return speed ? byteCountText(*speed) + QStringLiteral("/s") : QString();
}

}  // namespace kandro::media

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "app/text/formatted_text.h"

namespace kandro::text {
namespace {

constexpr double kMinSide = 1.0;
constexpr double kAreaPerDot = 14.0;
constexpr double kMinDots = 8;
constexpr double kMaxDots = 300;
constexpr std::uint64_t kIndexStep = 0x9E3779B9;
constexpr std::uint64_t kStreamStep = 0x85EBCA6B;
constexpr std::uint64_t kHashMultiplier = 0x2C1B3C6D;
constexpr double kTurn = 6.283;
constexpr double kDrift = 2.2;
// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr std::int64_t kReferenceEpoch = 978307200;

// A value in [0, 1) from a seed; all arithmetic wraps modulo 2^64.
double hash(std::uint64_t x) {
  std::uint64_t y = x ^ (x >> 15);
  y *= kHashMultiplier;
  y ^= y >> 12;
  return static_cast<double>(y % 10000) / 10000.0;
}

}  // namespace

std::vector<SpoilerDot> FormattedText::spoilerDust(const QRectF& rect, double time) {
  const double w = rect.width();
  const double h = rect.height();
  if (!(w > kMinSide) || !(h > kMinSide) || !std::isfinite(w * h)) return {};
  const double count = std::clamp(std::trunc(w * h / kAreaPerDot), kMinDots, kMaxDots);
  std::vector<SpoilerDot> dots;
  dots.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count); ++i) {
    const std::uint64_t base = i * kIndexStep;
    const double u1 = hash(base + 1 * kStreamStep);
    const double u2 = hash(base + 2 * kStreamStep);
    const double u3 = hash(base + 3 * kStreamStep);
    const double u4 = hash(base + 4 * kStreamStep);
    const double a = u4 * kTurn + (0.6 + 1.4 * u3) * time;
    SpoilerDot dot;
    dot.centre = {rect.x() + w * u1 + std::cos(a) * kDrift,
                  rect.y() + h * u2 + std::sin(1.3 * a) * kDrift};
    dot.diameter = 0.9 + 0.9 * u4;
    dot.twinkle = 0.35 + 0.65 * (0.5 + 0.5 * std::sin(2 * a + kTurn * u1));
    dots.push_back(dot);
  }
  return dots;
}

void FormattedText::drawSpoilerDust(QPainter& painter, const QRectF& rect, const QBrush& shading,
                                    double time) {
  const auto dots = spoilerDust(rect, time);
  if (dots.empty()) return;
  painter.save();
  const double opacity = painter.opacity();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  for (const SpoilerDot& dot : dots) {
    painter.setOpacity(opacity * dot.twinkle);
    const double r = dot.diameter / 2;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(dot.centre, r, r);
    painter.fillPath(path, shading);
  }
  painter.restore();
}

double FormattedText::spoilerTime(std::int64_t unixMilliseconds) {
  return static_cast<double>(unixMilliseconds) / 1000.0 - static_cast<double>(kReferenceEpoch);
}

}  // namespace kandro::text

#include <array>

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include "app/text/formatted_text.h"

namespace kandro::text {
namespace {

TEST(SpoilerDust, DotCountFollowsTheArea) {
  struct Case {
    QRectF rect;
    std::size_t dots;
  };
  const std::array cases = {
      Case{{0, 0, 1.0, 50}, 0},      Case{{0, 0, 50, 1.0}, 0},    Case{{0, 0, 1.01, 1.01}, 8},
      Case{{0, 0, 14, 10}, 10},      Case{{0, 0, 100, 100}, 300}, Case{{5, 7, 28, 10}, 20},
      Case{{0, 0, 1e200, 1e200}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rect.width());
    EXPECT_EQ(FormattedText::spoilerDust(c.rect, 12.5).size(), c.dots);
  }
}

TEST(SpoilerDust, DotsFollowTheHashAndTheTime) {
  // First dot: u1 = hash(0x85EBCA6B) and so on, computed by hand.
  const auto hash = [](std::uint64_t x) {
    std::uint64_t y = x ^ (x >> 15);
    y *= 0x2C1B3C6Dull;
    y ^= y >> 12;
    return static_cast<double>(y % 10000) / 10000.0;
  };
  const double u1 = hash(0x85EBCA6Bull);
  const double u2 = hash(0x10BD794D6ull);
  const double u4 = hash(0x217AF29ACull);
  const auto dots = FormattedText::spoilerDust({10, 20, 40, 30}, 0);
  ASSERT_EQ(dots.size(), 85u);
  const double a = u4 * 6.283;
  EXPECT_DOUBLE_EQ(dots[0].centre.x(), 10 + 40 * u1 + std::cos(a) * 2.2);
  EXPECT_DOUBLE_EQ(dots[0].centre.y(), 20 + 30 * u2 + std::sin(1.3 * a) * 2.2);
  EXPECT_DOUBLE_EQ(dots[0].diameter, 0.9 + 0.9 * u4);

  // Same size elsewhere: the same pattern shifted.
  const auto moved = FormattedText::spoilerDust({110, 220, 40, 30}, 0);
  for (std::size_t i = 0; i < dots.size(); ++i) {
    EXPECT_NEAR(moved[i].centre.x() - dots[i].centre.x(), 100, 1e-9);
    EXPECT_NEAR(moved[i].centre.y() - dots[i].centre.y(), 200, 1e-9);
  }
  // Time moves the dots but never further than the drift radius from home.
  const auto later = FormattedText::spoilerDust({10, 20, 40, 30}, 1000.25);
  bool anyMoved = false;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    anyMoved = anyMoved || later[i].centre != dots[i].centre;
    EXPECT_LE(std::abs(later[i].centre.x() - dots[i].centre.x()), 4.4 + 1e-9);
    EXPECT_GE(later[i].twinkle, 0.35);
    EXPECT_LE(later[i].twinkle, 1.0);
  }
  EXPECT_TRUE(anyMoved);
}

TEST(SpoilerDust, DrawsTheSameFrameTwiceWithinTheOpacityBounds) {
  const auto draw = [](double time) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(0.5);
    FormattedText::drawSpoilerDust(p, {5, 5, 50, 30}, QBrush(Qt::white), time);
    EXPECT_DOUBLE_EQ(p.opacity(), 0.5);  // the painter's state comes back
    return image;
  };
  const QImage first = draw(42.0);
  EXPECT_EQ(first, draw(42.0));
  EXPECT_NE(first, draw(43.0));
  int maxAlpha = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x)
      maxAlpha = std::max(maxAlpha, qAlpha(first.pixel(x, y)));
  }
  EXPECT_GT(maxAlpha, 0);
  for (const auto& dot : FormattedText::spoilerDust({5, 5, 50, 30}, 42.0)) {
    EXPECT_GE(0.5 * dot.twinkle, 0.175);
    EXPECT_LE(0.5 * dot.twinkle, 0.5);
  }
}

TEST(SpoilerDust, TimeCountsFrom2001) {
  EXPECT_DOUBLE_EQ(FormattedText::spoilerTime(978307200000), 0.0);
  EXPECT_DOUBLE_EQ(FormattedText::spoilerTime(978307201500), 1.5);
}

}  // namespace
}  // namespace kandro::text

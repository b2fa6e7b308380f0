#include "app/media/view/viewer_rules.h"

#include <gtest/gtest.h>

#include <array>

#include <QColor>

namespace kandro::media {
namespace {

TEST(ViewerZoom, StepsHeldBetweenOneAndFour) {
  const std::array<double, 4> in{1.5, 2.25, 3.375, 4.0};
  double zoom = 1.0;
  for (const double want : in) {
    zoom = zoomedBy(zoom, kViewerZoomInFactor);
    EXPECT_NEAR(zoom, want, 1e-9);
  }
  EXPECT_DOUBLE_EQ(zoomedBy(zoom, kViewerZoomInFactor), 4.0);
  const std::array<double, 4> out{2.6667, 1.7778, 1.1852, 1.0};
  for (const double want : out) {
    zoom = zoomedBy(zoom, kViewerZoomOutFactor);
    EXPECT_NEAR(zoom, want, 1e-4);
  }
  EXPECT_DOUBLE_EQ(zoomedBy(zoom, kViewerZoomOutFactor), 1.0);
}

TEST(ViewerZoom, DoubleClickTogglesBetweenFitAndTwoAndAHalf) {
  EXPECT_DOUBLE_EQ(doubleClickZoom(1.0), 2.5);
  EXPECT_DOUBLE_EQ(doubleClickZoom(2.5), 1.0);
  EXPECT_DOUBLE_EQ(doubleClickZoom(1.01), 1.0);
}

// A 4 by 2 picture whose top-left pixel is red: it shows which way it went.
QImage marked() {
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Qt::red);
  return image;
}

TEST(ViewerRotation, FourTurnsGiveBackTheUnturnedPicture) {
  const QImage image = marked();
  struct Case {
    int turns;
    QSize size;
    QPoint red;
  };
  // Clockwise: the top-left corner goes to the top right, bottom right,
  // bottom left.
  const std::array<Case, 6> cases{{
      {1, {2, 4}, {1, 0}},
      {2, {4, 2}, {3, 1}},
      {3, {2, 4}, {0, 3}},
      {4, {4, 2}, {0, 0}},
      {-1, {2, 4}, {0, 3}},
      {9, {2, 4}, {1, 0}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turns);
    const QImage turned = turnedPicture(image, c.turns);
    EXPECT_EQ(turned.size(), c.size);
    EXPECT_EQ(turned.pixelColor(c.red), QColor(Qt::red));
  }
  // Four turns hand back the same picture, not a copy of it.
  EXPECT_EQ(turnedPicture(image, 8).cacheKey(), image.cacheKey());
  EXPECT_EQ(effectiveQuarterTurns(-5), 3);
}

}  // namespace
}  // namespace kandro::media

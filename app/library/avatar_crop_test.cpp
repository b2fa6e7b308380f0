#include "app/library/avatar_crop.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include "app/library/avatar_crop_state.h"

namespace kandro::library {
namespace {

QImage decoded(const QByteArray& bytes) { return QImage::fromData(bytes); }

// Noise in every pixel: a PNG of it does not compress.
QImage noise(QSize size, bool alpha) {
  QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) line[x] = random.generate() | (alpha ? 0 : 0xFF000000u);
  }
  return image;
}

TEST(CropGeometry, LimitsAndMinimumZoom) {
  struct Case {
    const char* what;
    QSizeF picture;
    double minZoom;
    QSizeF limitAtOne;
  };
  const QSizeF area(432, 532);  // d = 400
  for (const Case& c : {Case{"square", {1000, 1000}, 1 / std::sqrt(2.0), {0, 0}},
                        Case{"twice as wide", {2000, 1000}, 1 / std::sqrt(5.0), {200, 0}},
                        Case{"twice as tall", {300, 600}, 1 / std::sqrt(5.0), {0, 200}}}) {
    SCOPED_TRACE(c.what);
    const CropGeometry g = CropGeometry::of(c.picture, area);
    EXPECT_DOUBLE_EQ(g.d, 400);
    EXPECT_NEAR(g.minZoom, c.minZoom, 1e-12);
    EXPECT_NEAR(g.limit(1).width(), c.limitAtOne.width(), 1e-9);
    EXPECT_NEAR(g.limit(1).height(), c.limitAtOne.height(), 1e-9);
  }
}

TEST(CropGeometry, ZoomAndPanAreHeld) {
  const CropGeometry g = CropGeometry::of({2000, 1000}, {432, 432});
  EXPECT_DOUBLE_EQ(g.shownZoom(3, 2), 4);
  EXPECT_DOUBLE_EQ(g.shownZoom(0.5, 0.1), g.minZoom);
  EXPECT_EQ(g.clamped({500, -80}, 1), QPointF(200, 0));
  EXPECT_EQ(g.clamped({-900, 280}, 2), QPointF(-600, 200));
  EXPECT_EQ(g.clamped({-500, 80}, 2), QPointF(-500, 80));
}

TEST(CropGeometry, CropRectangleUnderTheCircle) {
  const CropGeometry g = CropGeometry::of({2000, 1000}, {432, 432});
  EXPECT_EQ(g.cropRect(1, {0, 0}), QRectF(500, 0, 1000, 1000));
  EXPECT_EQ(g.cropRect(1, {200, 0}), QRectF(0, 0, 1000, 1000));  // panned to the left edge
  EXPECT_EQ(g.cropRect(2, {0, 0}), QRectF(750, 250, 500, 500));
  const QRectF beyond = g.cropRect(0.5, {0, 0});  // reaches past the picture
  EXPECT_EQ(beyond, QRectF(0, -500, 2000, 2000));
}

TEST(CropGeometry, EmptyPicturesAndTinyAreasAreNotUsable) {
  EXPECT_FALSE(CropGeometry::of({0, 100}, {500, 500}).valid());
  EXPECT_FALSE(CropGeometry::of({100, 100}, {32, 500}).valid());
  EXPECT_FALSE(CropGeometry::of({100, 100}, {0, 0}).valid());
  EXPECT_TRUE(CropGeometry::of({100, 100}, {33, 500}).valid());
  EXPECT_TRUE(CropGeometry::of({100, 100}, {20, 20}).cropRect(1, {}).isNull());
}

TEST(AvatarEncoding, OpaquePicturesGiveA512JpegOnWhite) {
  QImage small(100, 100, QImage::Format_RGB32);
  small.fill(Qt::red);
  const auto bytes = avatarData(small, QRectF(-50, 0, 200, 200));  // zoomed out: white at the sides
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->startsWith("\xFF\xD8"));
  const QImage out = decoded(*bytes);
  EXPECT_EQ(out.size(), QSize(512, 512));
  EXPECT_GT(qGreen(out.pixel(10, 256)), 240);  // white
  EXPECT_GT(qRed(out.pixel(256, 100)), 200);
  EXPECT_LT(qGreen(out.pixel(256, 100)), 60);
}

TEST(AvatarEncoding, TransparentPicturesStepDownTheLadder) {
  QImage clear(200, 200, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const auto small = avatarData(clear, QRectF(0, 0, 200, 200));
  ASSERT_TRUE(small);
  EXPECT_TRUE(small->startsWith("\x89PNG"));
  EXPECT_EQ(decoded(*small).size(), QSize(512, 512));

  // Noise does not compress: 512 and 384 pixels are far above the budget,
  // so a lower rung is taken, and avatarData takes the same PNG.
  const QImage busy = noise({600, 600}, true);
  const auto png = avatarPNG(busy, QRectF(0, 0, 600, 600));
  ASSERT_TRUE(png);
  EXPECT_LE(png->size(), kAvatarPngBudget);
  const int side = decoded(*png).width();
  EXPECT_TRUE(side == 256 || side == 192) << side;
  EXPECT_EQ(avatarData(busy, QRectF(0, 0, 600, 600)), png);
}

TEST(AvatarEncoding, BoundedCopyForCropping) {
  struct Case {
    QSize in, out;
  };
  for (const Case& c : {Case{{4000, 3000}, {2048, 1536}}, Case{{3000, 2999}, {2048, 2047}},
                        Case{{1000, 800}, {1000, 800}}}) {
    SCOPED_TRACE(c.in.width());
    QImage image(c.in, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QImage out = normalizedForCropping(image);
    EXPECT_EQ(out.size(), c.out);
    EXPECT_EQ(out.pixel(5, 5), qRgb(255, 255, 255));  // flattened onto white
  }
}

TEST(AvatarCropStateTest, GesturesCommitHeldValues) {
  AvatarCropState state;
  QImage picture(2000, 1000, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  state.setImage(picture);
  state.setAreaWidth(432);
  state.setAreaHeight(432);

  state.dragChanged(900, 50);  // past the limit: shown at the limit
  EXPECT_EQ(state.shownOffset(), QPointF(200, 0));
  state.dragEnded(900, 50);
  EXPECT_EQ(state.offset(), QPointF(200, 0));

  state.pinchChanged(10);
  EXPECT_DOUBLE_EQ(state.shownZoom(), 4);
  state.pinchEnded(10);
  EXPECT_DOUBLE_EQ(state.zoom(), 4);
  state.dragEnded(-5000, 0);
  EXPECT_EQ(state.offset(), QPointF(-1400, 0));
  // Zooming back out re-clamps the offset to the smaller limit.
  state.pinchEnded(0.25);
  EXPECT_DOUBLE_EQ(state.zoom(), 1);
  EXPECT_EQ(state.offset(), QPointF(-200, 0));
  state.pinchEnded(0.01);
  EXPECT_NEAR(state.zoom(), 1 / std::sqrt(5.0), 1e-12);
  EXPECT_TRUE(state.whiteBacking());

  QByteArray chosen;
  QObject::connect(&state, &AvatarCropState::chosen, [&](const QByteArray& b) { chosen = b; });
  EXPECT_TRUE(state.choose());
  EXPECT_EQ(decoded(chosen).size(), QSize(512, 512));
}

}  // namespace
}  // namespace kandro::library

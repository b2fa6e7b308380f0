#include "app/library/post_crop.h"

#include <array>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>

#include "app/library/post_crop_state.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::library {
namespace {

constexpr QSizeF kPicture(2048, 1536);
constexpr QSizeF kArea(800, 600);

// Flat 64-point blocks, each its own colour, so that a JPEG of a crop can be
// matched against the picture at block-aligned corners.
QImage blocks(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x)
      line[x] = qRgb((x / 64) * 8 % 256, (y / 64) * 10 % 256, ((x / 64 + y / 64) % 2) * 200);
  }
  return image;
}

bool near(QRgb a, QRgb b) {
  auto d = [](int u, int v) { return std::abs(u - v) <= 12; };
  return d(qRed(a), qRed(b)) && d(qGreen(a), qGreen(b)) && d(qBlue(a), qBlue(b));
}

void expectRect(QRectF got, QRectF want) {
  EXPECT_NEAR(got.x(), want.x(), 1e-9);
  EXPECT_NEAR(got.y(), want.y(), 1e-9);
  EXPECT_NEAR(got.width(), want.width(), 1e-9);
  EXPECT_NEAR(got.height(), want.height(), 1e-9);
}

TEST(PostCrop, FramesFitTheAreaLessTheMarginAndAreCentred) {
  struct Case {
    const char* what;
    QSizeF area;
    double ratio;
    QRectF frame;
  };
  const std::array cases{
      Case{"square in a wide area", kArea, 1, {116, 16, 568, 568}},
      Case{"wide in a wide area", kArea, 16.0 / 9, {16, 84, 768, 432}},
      Case{"tall in a wide area", kArea, 0.75, {187, 16, 426, 568}},
      Case{"square in a tall area", {400, 900}, 1, {16, 266, 368, 368}},
      Case{"an area no larger than the margins", {32, 600}, 1, {}},
      Case{"an area without height", {800, 20}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRect(postCropFrame(c.area, c.ratio), c.frame);
  }
}

TEST(PostCrop, RatiosFollowTheShapeTable) {
  EXPECT_DOUBLE_EQ(postCropRatio(0, kPicture), 2048.0 / 1536.0);
  EXPECT_DOUBLE_EQ(postCropRatio(1, kPicture), 1.0);
  EXPECT_DOUBLE_EQ(postCropRatio(2, kPicture), 1.3333333333333333);
  EXPECT_DOUBLE_EQ(postCropRatio(3, kPicture), 0.75);
  EXPECT_DOUBLE_EQ(postCropRatio(4, kPicture), 1.7777777777777777);
  EXPECT_DOUBLE_EQ(postCropRatio(0, {0, 0}), 1.0);
  EXPECT_DOUBLE_EQ(postCropRatio(9, {300, 100}), 3.0);
}

TEST(PostCrop, PlacementCoversTheFrameAndCentresThePicture) {
  const QRectF frame = postCropFrame(kArea, 1);
  const PostCropPlacement p = postCropPlacement(kPicture, frame, kArea);
  EXPECT_DOUBLE_EQ(p.cover, 568.0 / 1536.0);
  EXPECT_EQ(p.insets, QMarginsF(116, 16, 116, 16));
  EXPECT_NEAR(p.origin.x(), (2048 * p.cover - 568) * 0.5 - 116, 1e-9);
  EXPECT_NEAR(p.origin.y(), -16, 1e-9);
}

// The rectangle right after placement for each shape, and the JPEG it gives.
TEST(PostCrop, UntouchedCropsOfAWidePicture) {
  struct Case {
    const char* what;
    int shape;
    QRectF crop;
  };
  const std::array cases{
      Case{"1:1", 1, {256, 0, 1536, 1536}},    Case{"16:9", 4, {0, 192, 2048, 1152}},
      Case{"3:4", 3, {448, 0, 1152, 1536}},    Case{"4:3", 2, {0, 0, 2048, 1536}},
      Case{"Original", 0, {0, 0, 2048, 1536}},
  };
  const QImage picture = blocks(kPicture.toSize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRectF frame = postCropFrame(kArea, postCropRatio(c.shape, kPicture));
    const PostCropPlacement p = postCropPlacement(kPicture, frame, kArea);
    const QRectF crop = postCropRect(frame, p.cover, 1, p.origin);
    expectRect(crop, c.crop);

    const auto path = writeCrop(picture, crop);
    ASSERT_TRUE(path);
    const QImage out(*path);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.size(), c.crop.size().toSize());
    const QPoint o = c.crop.topLeft().toPoint();
    EXPECT_TRUE(near(out.pixel(2, 2), picture.pixel(o + QPoint(2, 2))));
    const QPoint far(out.width() - 3, out.height() - 3);
    EXPECT_TRUE(near(out.pixel(far), picture.pixel(o + far)));
    QFile::remove(*path);
  }
}

TEST(PostCrop, ZoomDividesTheCropAndKeepsThePointUnderTheGesture) {
  const QRectF frame = postCropFrame(kArea, 1);
  const PostCropPlacement p = postCropPlacement(kPicture, frame, kArea);
  const QPointF centre = frame.center();

  const QPointF zoomed = postCropZoomedOrigin(p, kPicture, frame, 1, 5, p.origin, centre);
  expectRect(postCropRect(frame, p.cover, 5, zoomed),
             {1024 - 1536 / 10.0, 768 - 1536 / 10.0, 1536 / 5.0, 1536 / 5.0});

  // Zooming at the frame's top-left corner keeps that picture point there.
  const QPointF corner = postCropZoomedOrigin(p, kPicture, frame, 1, 2, p.origin, frame.topLeft());
  expectRect(postCropRect(frame, p.cover, 2, corner), {256, 0, 768, 768});

  // Back to 1 from a pan to the far corner: held inside the scroll room.
  const QPointF panned = postCropHeldOrigin(p, kPicture, frame, 5, {1e6, 1e6});
  const QPointF back = postCropZoomedOrigin(p, kPicture, frame, 5, 1, panned, centre);
  expectRect(postCropRect(frame, p.cover, 1, back), {512, 0, 1536, 1536});

  EXPECT_EQ(postCropZoom(0.2), 1);
  EXPECT_EQ(postCropZoom(7), 5);
  EXPECT_EQ(postCropZoom(2.5), 2.5);
}

TEST(PostCrop, PanIsHeldToTheFrameEdges) {
  const QRectF frame = postCropFrame(kArea, 1);
  const PostCropPlacement p = postCropPlacement(kPicture, frame, kArea);
  struct Case {
    const char* what;
    double zoom;
    QPointF asked;
    QRectF crop;
  };
  const std::array cases{
      Case{"far left and up", 1, {-1e6, -1e6}, {0, 0, 1536, 1536}},
      Case{"far right and down", 1, {1e6, 1e6}, {512, 0, 1536, 1536}},
      Case{"far right at zoom 2", 2, {1e6, 1e6}, {2048 - 768, 1536 - 768, 768, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QPointF o = postCropHeldOrigin(p, kPicture, frame, c.zoom, c.asked);
    expectRect(postCropRect(frame, p.cover, c.zoom, o), c.crop);
  }
}

TEST(PostCrop, OutputIsWhiteWhereThePictureIsTransparentOrAbsent) {
  QImage picture(100, 100, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  const auto path = writeCrop(picture, {50, 50, 100, 100});
  ASSERT_TRUE(path);
  const QImage out(*path);
  EXPECT_EQ(out.size(), QSize(100, 100));
  EXPECT_TRUE(near(out.pixel(10, 10), qRgb(255, 255, 255)));
  EXPECT_TRUE(near(out.pixel(90, 90), qRgb(255, 255, 255)));
  QFile::remove(*path);
}

TEST(PostCrop, SizesRoundHalfAwayFromZeroAndBelowOnePixelWriteNothing) {
  const QImage picture = blocks({200, 200});
  const auto half = writeCrop(picture, {0, 0, 10.5, 2.49});
  ASSERT_TRUE(half);
  EXPECT_EQ(QImageReader(*half).size(), QSize(11, 2));
  QFile::remove(*half);
  EXPECT_FALSE(writeCrop(picture, {0, 0, 0.49, 50}));
  EXPECT_FALSE(writeCrop(picture, {0, 0, 50, 0.4}));
  EXPECT_FALSE(writeCrop(QImage(), {0, 0, 50, 50}));
}

TEST(PostCrop, EachWriteIsANewNamedFileInThePrivateFolder) {
  const QImage picture = blocks({128, 128});
  const auto a = writeCrop(picture, {0, 0, 64, 64});
  const auto b = writeCrop(picture, {0, 0, 64, 64});
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const QRegularExpression name(
      "^post-crop-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
      "[0-9A-F]{12}\\.jpg$");
  for (const QString& p : {*a, *b}) {
    SCOPED_TRACE(p.toStdString());
    EXPECT_TRUE(name.match(QFileInfo(p).fileName()).hasMatch());
    EXPECT_EQ(QFileInfo(p).absolutePath(), media::privateTempFolder());
    QFile::remove(p);
  }
}

class PostCropStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.setImage(blocks(kPicture.toSize()));
    state.setAreaWidth(kArea.width());
    state.setAreaHeight(kArea.height());
  }
  // The path `finish` hands over, or nothing when it emitted nothing.
  std::optional<QString> finish() {
    QSignalSpy done(&state, &PostPhotoCropState::done);
    if (!state.finish()) return std::nullopt;
    EXPECT_EQ(done.count(), 1);
    return done.count() == 1 ? std::optional(done[0][0].toString()) : std::nullopt;
  }
  PostPhotoCropState state;
};

TEST_F(PostCropStateTest, DoneOnTheUntouchedOriginalHandsNoFile) {
  expectRect(state.crop(), {0, 0, 2048, 1536});
  EXPECT_FALSE(state.touched());
  EXPECT_EQ(finish(), QString());
}

TEST_F(PostCropStateTest, DoneOnOriginalAfterAZoomWritesThePictureProportions) {
  state.zoomBy(2, state.frame().center().x(), state.frame().center().y());
  EXPECT_TRUE(state.touched());
  const auto path = finish();
  ASSERT_TRUE(path && !path->isEmpty());
  EXPECT_EQ(QImageReader(*path).size(), QSize(1024, 768));
  QFile::remove(*path);
}

TEST_F(PostCropStateTest, ANewShapeUndoesTheZoomAndTheSameFrameKeepsIt) {
  state.zoomBy(3, 400, 300);
  state.scrolled(state.contentX() + 40, state.contentY() - 25);
  ASSERT_TRUE(state.touched());
  // The same frame again (a repeated area size) keeps pan and zoom.
  const QRectF before = state.crop();
  state.setAreaWidth(kArea.width());
  state.setShape(2);  // 4:3 gives the same frame as "Original" here
  EXPECT_EQ(state.crop(), before);
  EXPECT_TRUE(state.touched());

  state.setShape(1);
  EXPECT_EQ(state.magnification(), 1);
  EXPECT_FALSE(state.touched());
  expectRect(state.crop(), {256, 0, 1536, 1536});
  EXPECT_NEAR(state.contentX(), -116 + (2048 * 568.0 / 1536 - 568) * 0.5, 1e-9);

  state.setShape(0);
  EXPECT_EQ(finish(), QString());
}

TEST_F(PostCropStateTest, AResizedAreaPlacesThePictureAgain) {
  state.setShape(1);
  state.scrolled(-1e6, 0);
  expectRect(state.crop(), {0, 0, 1536, 1536});
  state.setAreaHeight(500);
  EXPECT_FALSE(state.touched());
  expectRect(state.crop(), {256, 0, 1536, 1536});
}

TEST(PostCropStateEmpty, DoneBeforeLayoutWritesNothing) {
  PostPhotoCropState state;
  state.setImage(blocks({300, 200}));
  state.setShape(1);
  QSignalSpy done(&state, &PostPhotoCropState::done);
  EXPECT_FALSE(state.finish());
  state.zoomBy(2, 0, 0);
  state.scrolled(10, 10);
  EXPECT_FALSE(state.touched());
  EXPECT_EQ(done.count(), 0);
}

}  // namespace
}  // namespace kandro::library

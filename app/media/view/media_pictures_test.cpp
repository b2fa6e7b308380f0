#include "app/media/view/media_pictures.h"

#include <gtest/gtest.h>

#include <array>

#include <QImageWriter>
#include <QTemporaryDir>

#include "app/media/prep/video_test_support.h"

namespace kandro::media {
namespace {

class MediaPictures : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString picture(const char* name, QSize size, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(MediaPictures, StillsAreBoundedNeverEnlarged) {
  struct Case {
    QSize stored;
    int bound;
    QSize shown;
  };
  const std::array<Case, 4> cases{{
      {{3000, 1500}, kBubblePixels, {720, 360}},
      {{3000, 1500}, kViewerPixels, {2560, 1280}},
      {{1200, 4000}, kBubblePixels, {216, 720}},
      {{100, 50}, kBubblePixels, {100, 50}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    const auto image = thumbnailImage(picture("p.png", c.stored), c.bound);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), c.shown);
  }
}

TEST_F(MediaPictures, OrientedPhotoComesOutUpright) {
  const QString path = dir.filePath("turned.jpg");
  QImageWriter writer(path, "jpeg");
  if (!writer.supportsOption(QImageIOHandler::ImageTransformation)) {
    GTEST_SKIP() << "this JPEG writer cannot store an orientation";
  }
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  QImage stored(1600, 800, QImage::Format_RGB32);
  stored.fill(Qt::gray);
  ASSERT_TRUE(writer.write(stored));
  const auto image = thumbnailImage(path, kBubblePixels);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(360, 720));
}

TEST_F(MediaPictures, PortraitVideoGivesAnUprightPosterOfTheFrameAtATenthOfASecond) {
  const QString path = dir.filePath("portrait.mp4");
  ASSERT_TRUE(testing::writeTestVideo(
      path, {.size = {640, 360}, .seconds = 1.0, .frameRate = 10, .turnDegrees = 90}));
  for (const int at : {720, 200}) {
    SCOPED_TRACE(at);
    const auto poster = videoFrameImage(path, at);
    ASSERT_TRUE(poster.has_value());
    // Shown 360 by 640; fitted in at by at with the aspect kept.
    const QSize want =
        QSize(360, 640).scaled(std::min(at, 640), std::min(at, 640), Qt::KeepAspectRatio);
    EXPECT_EQ(poster->size(), want);
    // The stored top-left (black) corner turns to the top right.
    EXPECT_LT(qGray(poster->pixel(poster->width() - 5, 5)), 20);
    // Frame 1 (shown from 0.1 s), not the first one.
    const int grey = qGray(poster->pixel(5, poster->height() - 5));
    EXPECT_NEAR(grey, testing::greyOfFrame(1), 8);
  }
}

TEST_F(MediaPictures, WrongOrMissingFilesGiveNothing) {
  const QString video = dir.filePath("clip.mp4");
  ASSERT_TRUE(testing::writeTestVideo(video, {}));
  const QString sound = dir.filePath("tone.wav");
  ASSERT_TRUE(testing::writeTestWav(sound));
  EXPECT_FALSE(thumbnailImage(video, kBubblePixels).has_value());
  EXPECT_FALSE(thumbnailImage(dir.filePath("absent.png"), kBubblePixels).has_value());
  EXPECT_FALSE(thumbnailImage("", kBubblePixels).has_value());
  EXPECT_FALSE(videoFrameImage(dir.filePath("absent.mp4"), 720).has_value());
  EXPECT_FALSE(videoFrameImage(sound, 720).has_value());
  EXPECT_FALSE(videoFrameImage(video, 0).has_value());
  EXPECT_TRUE(videoFrameImage(video, 720).has_value());
}

}  // namespace
}  // namespace kandro::media

// Picture preparation and the image helpers, on pictures made in the test:
// sizes and orientation, the files written and their records, the GIF rules,
// the thumbnail tiers, the error texts and the canvas renderer.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QUuid>

#include "app/media/prep/image_helpers.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_preparation.h"
#include "app/media/prep/media_test_support.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::media {
namespace {

using testing::gif;

QString writeBytes(const QString& extension, const QByteArray& bytes) {
  const QString path = newPrivateTempPath(extension);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// Left half red, right half blue.
QImage halves(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
  return image;
}

PreparedMedia prepared(const PrepareResult& r) {
  EXPECT_TRUE(std::holds_alternative<PreparedMedia>(r));
  return std::holds_alternative<PreparedMedia>(r) ? std::get<PreparedMedia>(r) : PreparedMedia{};
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

TEST(PreparePhoto, ScalesDownKeepsSmallAndStandsUpright) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize expected;
  };
  const Case cases[] = {
      {"4000x3000", testing::encodedPicture(halves(4000, 3000), "jpeg"), {2560, 1920}},
      {"800x600", testing::encodedPicture(halves(800, 600), "jpeg"), {800, 600}},
      {"portrait png", testing::encodedPicture(halves(1000, 3000), "png"), {853, 2560}},
      {"rotated", testing::exifTurnedJpeg(halves(400, 200)), {200, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = newId();
    const PreparedMedia m = prepared(preparePhoto(writeBytes("jpg", c.bytes), id));
    EXPECT_EQ(m.fileURL, mediaRootFolder() + "/photo/" + id + ".jpg");
    QImageReader reader(m.fileURL);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage written = reader.read();
    EXPECT_EQ(written.size(), c.expected);
    EXPECT_EQ(m.payload.fileId, id.toStdString());
    EXPECT_EQ(m.payload.type, "photo");
    EXPECT_EQ(m.payload.mime, std::optional<std::string>("image/jpeg"));
    EXPECT_EQ(m.payload.size, std::optional<std::int64_t>(QFileInfo(m.fileURL).size()));
    EXPECT_EQ(m.payload.w, std::optional<std::int64_t>(c.expected.width()));
    EXPECT_EQ(m.payload.h, std::optional<std::int64_t>(c.expected.height()));
    ASSERT_TRUE(m.payload.thumb);
    EXPECT_LE(m.payload.thumb->size(), kThumbMaxChars);
    EXPECT_FALSE(m.payload.durationMs || m.payload.caption || m.payload.key);
    if (std::string(c.name) == "rotated") {
      // Stored left (red) becomes the top once turned clockwise.
      EXPECT_TRUE(isRed(written.pixel(100, 50)));
      EXPECT_TRUE(isBlue(written.pixel(100, 350)));
    }
  }
}

TEST(PrepareSticker, BecomesA512PngWithoutThumb) {
  const QString id = newId();
  const PreparedMedia m = prepared(
      prepareSticker(writeBytes("png", testing::encodedPicture(halves(1024, 1024), "png")), id));
  EXPECT_EQ(m.fileURL, mediaRootFolder() + "/sticker/" + id + ".png");
  QImageReader reader(m.fileURL);
  EXPECT_EQ(reader.format(), "png");
  EXPECT_EQ(reader.size(), QSize(512, 512));
  EXPECT_EQ(m.payload.type, "sticker");
  EXPECT_EQ(m.payload.mime, std::optional<std::string>("image/png"));
  EXPECT_EQ(m.payload.w, std::optional<std::int64_t>(512));
  EXPECT_FALSE(m.payload.thumb);
}

TEST(PrepareGif, SendableRulesAndByteCopy) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool sendable;
  };
  const Case cases[] = {
      {"one frame", gif(1), false},
      {"animated", gif(2), true},
      {"animated 8,000,000 B", gif(2, 8'000'000), true},
      {"animated 8,000,001 B", gif(2, 8'000'001), false},
      {"animated 9,000,000 B", gif(3, 9'000'000), false},
      {"png named .gif", testing::encodedPicture(halves(4, 4), "png"), false},
      {"empty", QByteArray(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = writeBytes("gif", c.bytes);
    EXPECT_EQ(isSendableGIF(source), c.sendable);
  }
  EXPECT_EQ(gif(2, 8'000'000).size(), 8'000'000);
  EXPECT_EQ(gif(2, 8'000'001).size(), 8'000'001);

  const QByteArray animated = gif(2, 8'000'000);
  const QString id = newId();
  const PreparedMedia m = prepared(prepareGIF(writeBytes("gif", animated), id));
  EXPECT_EQ(m.fileURL, mediaRootFolder() + "/gif/" + id + ".gif");
  QFile copy(m.fileURL);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_TRUE(copy.readAll() == animated);
  EXPECT_EQ(m.payload.type, "gif");
  EXPECT_EQ(m.payload.mime, std::optional<std::string>("image/gif"));
  EXPECT_EQ(m.payload.size, std::optional<std::int64_t>(8'000'000));
  EXPECT_EQ(m.payload.w, std::optional<std::int64_t>(1));
  EXPECT_TRUE(m.payload.thumb);
}

TEST(Preparation, UnreadableSourcesAndFailedWrites) {
  const QString notAPicture = writeBytes("jpg", "plain text, not a picture");
  const QString missing = newPrivateTempPath("jpg");
  for (const QString& source : {notAPicture, missing}) {
    SCOPED_TRACE(source.toStdString());
    for (const PrepareResult& r : {preparePhoto(source, newId()), prepareSticker(source, newId()),
                                   prepareGIF(source, newId())}) {
      ASSERT_TRUE(std::holds_alternative<MediaProcessingError>(r));
      EXPECT_EQ(std::get<MediaProcessingError>(r).kind, MediaProcessingError::Kind::unreadable);
    }
  }
  // A media folder that cannot be made: the write fails, nothing is left.
  QDir(mediaRootFolder() + "/photo").removeRecursively();
  QDir().mkpath(mediaRootFolder());
  QFile blocker(mediaRootFolder() + "/photo");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const PrepareResult r =
      preparePhoto(writeBytes("jpg", testing::encodedPicture(halves(10, 10), "jpeg")), newId());
  EXPECT_TRUE(std::holds_alternative<MediaProcessingError>(r));
  QFile::remove(mediaRootFolder() + "/photo");
}

TEST(Preparation, ErrorTexts) {
  struct Case {
    MediaProcessingError error;
    const char* text;
  };
  const Case cases[] = {
      {MediaProcessingError::tooLong(181),
       "Videos up to 3 minutes can be sent (this one is 3 min)."},
      {MediaProcessingError::tooLong(245),
       "Videos up to 3 minutes can be sent (this one is 4 min)."},
      {MediaProcessingError::tooLarge(50'000'001), "The video is over 50 MB after compression."},
      {MediaProcessingError::tooLarge(1), "The video is over 50 MB after compression."},
      {MediaProcessingError::unreadable(), "This file cannot be sent as a photo or video."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.errorDescription().toStdString(), c.text);
  }
}

TEST(Thumbnail, TiersStayWithinTheLimit) {
  QImage smooth(640, 480, QImage::Format_RGB32);
  smooth.fill(QColor(30, 120, 200));
  auto text = thumbnailBase64(smooth);
  ASSERT_TRUE(text);
  auto small = downsampledImage(QByteArray::fromBase64(QByteArray::fromStdString(*text)), 1000);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSize(64, 48));

  // Noise that barely compresses: whatever tier is taken fits the limit.
  QImage noise(640, 640, QImage::Format_RGB32);
  auto* rng = QRandomGenerator::global();
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, rng->generate() | 0xff000000u);
  }
  text = thumbnailBase64(noise);
  if (text) {
    EXPECT_LE(text->size(), kThumbMaxChars);
    small = downsampledImage(QByteArray::fromBase64(QByteArray::fromStdString(*text)), 1000);
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->width() == 64 || small->width() == 48 || small->width() == 32);
  }
  EXPECT_FALSE(thumbnailBase64(QImage()));
}

TEST(ImageHelpers, DownsampleBoundsAndRejects) {
  const QByteArray big = testing::encodedPicture(halves(4000, 3000), "jpeg");
  auto image = downsampledImage(big, 512);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(512, 384));
  auto upright = downsampledImage(testing::exifTurnedJpeg(halves(400, 200)), 100);
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->size(), QSize(50, 100));
  EXPECT_EQ(downsampledImage(testing::encodedPicture(halves(40, 30), "png"), 512)->size(),
            QSize(40, 30));
  EXPECT_FALSE(downsampledImage(QByteArray("not a picture"), 512));
  EXPECT_FALSE(downsampledImage(big, 0));
}

TEST(ImageHelpers, EncodersRoundTrip) {
  const QImage image = halves(64, 32);
  for (double q : {0.0, 0.7, 1.0}) {
    auto jpeg = jpegData(image, q);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(QImage::fromData(*jpeg, "jpeg").size(), image.size());
  }
  EXPECT_LT(jpegData(image, 0.1)->size(), jpegData(image, 0.95)->size());
  auto png = pngData(image);
  ASSERT_TRUE(png);
  EXPECT_EQ(QImage::fromData(*png, "png").convertToFormat(QImage::Format_RGB32), image);
  EXPECT_FALSE(jpegData(QImage(), 0.5));
  EXPECT_FALSE(pngData(QImage()));
}

TEST(ImageHelpers, RenderedCropsScalesAndFills) {
  QImage source(1000, 500, QImage::Format_RGB32);
  source.fill(Qt::blue);
  QPainter(&source).fillRect(0, 0, 500, 500, Qt::red);

  // The middle, scaled by 1.024, cut off left and right.
  QImage middle = rendered(source, {512, 512}, {-256, 0, 1024, 512}, QColor(Qt::white));
  ASSERT_EQ(middle.size(), QSize(512, 512));
  EXPECT_TRUE(isRed(middle.pixel(200, 256)));
  EXPECT_TRUE(isBlue(middle.pixel(312, 256)));

  QImage upper = rendered(source, {512, 512}, {0, 0, 512, 256}, QColor(Qt::white));
  EXPECT_TRUE(isRed(upper.pixel(10, 10)));
  EXPECT_TRUE(isBlue(upper.pixel(500, 10)));
  EXPECT_EQ(upper.pixel(256, 400), QColor(Qt::white).rgba());

  QImage clear = rendered(source, {100.7, 50.2}, {0, 0, 50, 50}, std::nullopt);
  EXPECT_EQ(clear.size(), QSize(100, 50));
  EXPECT_EQ(qAlpha(clear.pixel(90, 25)), 0);
  EXPECT_EQ(qAlpha(clear.pixel(10, 25)), 255);

  EXPECT_TRUE(rendered(source, {0, 10}, {0, 0, 1, 1}, std::nullopt).isNull());
}

}  // namespace
}  // namespace kandro::media

#include "app/people/profiles/profile_picture_prep.h"

#include <algorithm>
#include <random>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QPainter>
#include <QThread>

#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/media_test_support.h"
#include "app/media/prep/video_test_support.h"
#include "app/people/profiles/picture_prep_queue.h"

namespace kandro::profile {
namespace {

using media::testing::encodedPicture;
using media::testing::writeHomeFile;

// Random colours in blocks of `block` pixels: detail that survives scaling.
QImage noise(int w, int h, unsigned seed, int block = 1) {
  QImage image(w, h, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  std::vector<QRgb> row(static_cast<size_t>(w / block + 1));
  for (int y = 0; y < h; ++y) {
    if (y % block == 0)
      for (auto& c : row) c = 0xff000000u | (rng() & 0xffffffu);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = row[static_cast<size_t>(x / block)];
  }
  return image;
}

QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, Qt::blue);
  g.setColorAt(1, Qt::yellow);
  p.fillRect(image.rect(), g);
  return image;
}

struct Decoded {
  QSize size;
  int frames = 0;
  QByteArray format;
  QImage first;
};

Decoded decode(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  QImageReader reader(&buffer);
  Decoded d;
  d.format = reader.format();
  d.frames = reader.imageCount();
  d.first = reader.read();
  d.size = d.first.size();
  return d;
}

// A GIF of `frames` frames of noise, `delay` seconds each.
QByteArray noiseGif(int side, int frames, double delay) {
  std::vector<media::GifFrame> list;
  for (int i = 0; i < frames; ++i) list.push_back({noise(side, side, 7u + i), delay});
  return media::writeGIF(list).value_or(QByteArray());
}

TEST(ProfilePicturePrepTest, GalleryPhotoTakesTheFirstSideThatFits) {
  // A smooth picture fits at once at the largest side.
  const auto smooth = fitGalleryPhoto(encodedPicture(gradient(4000, 3000), "jpeg"));
  ASSERT_TRUE(smooth);
  EXPECT_LE(smooth->size(), kProfilePictureBudget);
  EXPECT_EQ(decode(*smooth).format, "jpeg");
  EXPECT_EQ(decode(*smooth).size, QSize(1600, 1200));

  // Square noise does not fit at 1600 by 1600; it lands on a smaller side of
  // the ladder, still within the budget.
  const QByteArray noisy = encodedPicture(noise(4000, 4000, 1, 3), "png");
  const auto fitted = fitGalleryPhoto(noisy);
  ASSERT_TRUE(fitted);
  EXPECT_LE(fitted->size(), kProfilePictureBudget);
  const QSize size = decode(*fitted).size;
  EXPECT_LT(size.width(), 1600) << fitted->size();
  EXPECT_NE(std::find(kGalleryPhotoSides.begin(), kGalleryPhotoSides.end(), size.width()),
            kGalleryPhotoSides.end())
      << size.width();
  EXPECT_EQ(size.height(), size.width());

  EXPECT_FALSE(fitGalleryPhoto(QByteArray("not a picture")));
  EXPECT_FALSE(fitGalleryPhoto(QByteArray()));
}

TEST(ProfilePicturePrepTest, TransparentPictureArrivesAsJpegOnWhite) {
  QImage image(300, 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter(&image).fillRect(100, 50, 100, 100, Qt::red);
  const auto jpeg = prepareGalleryData(encodedPicture(image, "png"));
  ASSERT_TRUE(jpeg);
  const Decoded d = decode(*jpeg);
  EXPECT_EQ(d.format, "jpeg");
  ASSERT_EQ(d.size, QSize(300, 200));
  const QColor corner = d.first.pixelColor(5, 5);
  EXPECT_GE(corner.red(), 245);
  EXPECT_GE(corner.green(), 245);
  EXPECT_GE(corner.blue(), 245);
  const QColor centre = d.first.pixelColor(150, 100);
  EXPECT_GE(centre.red(), 200);
  EXPECT_LE(centre.green(), 60);
}

TEST(ProfilePicturePrepTest, GalleryGifsStayAnimatedWithinTheFrameLimit) {
  const auto picked = prepareGalleryData(media::testing::gif(100));
  ASSERT_TRUE(picked);
  EXPECT_TRUE(hasGifSignature(*picked));
  const Decoded d = decode(*picked);
  EXPECT_GT(d.frames, 1);
  EXPECT_LE(d.frames, kProfileGifFrames);

  // Frames so busy that even side 128 stays above 1 MiB: refused, and not
  // turned into a still JPEG either.
  const QByteArray busy = noiseGif(128, 120, 0.05);
  ASSERT_GT(media::reencodeGIF(busy, 128, kProfileGifFrames).value_or(QByteArray()).size(),
            kProfilePictureBudget);
  EXPECT_FALSE(prepareGalleryData(busy));
  EXPECT_FALSE(prepareGalleryFile(writeHomeFile("prep", "busy.gif", busy)));
}

TEST(ProfilePicturePrepTest, FileKindComesFromTheBytesFirst) {
  const QByteArray gif = media::testing::gif(3);
  const QByteArray png = encodedPicture(gradient(40, 30), "png");
  struct Case {
    const char* file;
    QByteArray bytes;
    PictureKind kind;
  };
  const std::array<Case, 5> cases = {{
      {"named.png", gif, PictureKind::gif},
      {"Capital.GIF", gif, PictureKind::gif},
      {"real.png", png, PictureKind::still},
      {"no-extension", png, PictureKind::still},
      {"notes.txt", QByteArray("just words"), PictureKind::video},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(pictureKindOfFile(writeHomeFile("kinds", QString::fromUtf8(c.file), c.bytes)),
              c.kind);
  }
  // A GIF named .png is fitted from its bytes and stays a GIF.
  const auto avatar = prepareAvatarFile(writeHomeFile("kinds", "sticker.png", gif));
  EXPECT_TRUE(avatar.animated);
  ASSERT_TRUE(avatar.gif);
  EXPECT_FALSE(avatar.still);
  const auto gallery = prepareGalleryFile(writeHomeFile("kinds", "sticker2.png", gif));
  ASSERT_TRUE(gallery);
  EXPECT_TRUE(hasGifSignature(*gallery));
}

TEST(ProfilePicturePrepTest, AvatarStillsAreBoundedAndGifsFitted) {
  const auto still = prepareAvatarData(encodedPicture(gradient(3000, 1000), "png"));
  ASSERT_TRUE(still.still);
  EXPECT_FALSE(still.animated);
  EXPECT_EQ(still.still->width(), kAvatarStillSide);
  EXPECT_NEAR(still.still->height(), 683, 1);

  const auto gif = prepareAvatarData(media::testing::gif(100));
  EXPECT_TRUE(gif.animated);
  ASSERT_TRUE(gif.gif);
  EXPECT_LE(decode(*gif.gif).frames, kProfileGifFrames);

  // Busy frames: too big at 256, 192 and 128, they fit at 96.
  const auto busy = prepareAvatarData(noiseGif(200, 120, 0.05));
  EXPECT_TRUE(busy.animated);
  ASSERT_TRUE(busy.gif);
  EXPECT_LE(busy.gif->size(), kProfilePictureBudget);
  EXPECT_EQ(decode(*busy.gif).size, QSize(96, 96));

  const auto broken = prepareAvatarData(QByteArray("\x89PNG broken"));
  EXPECT_FALSE(broken.still);
  EXPECT_FALSE(broken.gif);
  EXPECT_FALSE(prepareAvatarFile(QDir::homePath() + "/missing.png").still);
}

TEST(ProfilePicturePrepTest, VideoStickersBecomeGifs) {
  const QString video = QDir::homePath() + "/short.mp4";
  ASSERT_TRUE(media::testing::writeTestVideo(video, {.seconds = 0.3, .frameRate = 10}));
  const auto gallery = prepareGalleryFile(video);
  ASSERT_TRUE(gallery);
  EXPECT_TRUE(hasGifSignature(*gallery));
  EXPECT_EQ(decode(*gallery).frames, 2);
  const auto avatar = prepareAvatarFile(video);
  EXPECT_TRUE(avatar.animated);
  ASSERT_TRUE(avatar.gif);
  EXPECT_EQ(decode(*avatar.gif).frames, 2);
  EXPECT_FALSE(prepareGalleryFile(writeHomeFile("prep", "noise.mp4", QByteArray(500, 'x'))));
}

TEST(PicturePrepQueueTest, ResultsComeBackInOrderOnTheCallersThread) {
  PicturePrepQueue queue;
  std::vector<int> results;
  QThread* const mainThread = QThread::currentThread();
  std::vector<bool> onWorker;
  for (int i = 0; i < 3; ++i) {
    queue.run<int>(
        [i, mainThread, &onWorker] {
          onWorker.push_back(QThread::currentThread() != mainThread);
          return i * 10;
        },
        [&results, mainThread](int r) {
          EXPECT_EQ(QThread::currentThread(), mainThread);
          results.push_back(r);
        });
  }
  EXPECT_EQ(queue.pending(), 3);
  const QDeadlineTimer deadline(10'000);
  while (results.size() < 3 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  EXPECT_EQ(results, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(onWorker, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(queue.pending(), 0);
}

TEST(PicturePrepQueueTest, GoingAwayDropsUndeliveredResults) {
  bool delivered = false;
  {
    PicturePrepQueue queue;
    queue.run<int>([] { return 1; }, [&delivered](int) { delivered = true; });
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace kandro::profile

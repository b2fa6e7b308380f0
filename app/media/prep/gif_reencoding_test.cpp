// GIF re-encoding and size fitting on animations made in the test: delays,
// the frame stride, the 10-second cap, the size budget and video frames.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/media/prep/video_test_support.h"

namespace kandro::media {
namespace {

QImage flat(QSize size, int grey) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(qRgb(grey, grey, grey));
  return image;
}

QImage noise(QSize size, quint32 seed) {
  QRandomGenerator random(seed);
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
  return image;
}

// `count` frames of `size`, each with `delay` seconds.
QByteArray animation(int count, double delay, QSize size = {4, 4}) {
  std::vector<GifFrame> frames;
  for (int i = 0; i < count; ++i) frames.push_back({flat(size, (i * 37) % 256), delay});
  const std::optional<QByteArray> gif = writeGIF(frames);
  EXPECT_TRUE(gif.has_value());
  return gif.value_or(QByteArray());
}

struct ReadBack {
  QSize size;
  std::vector<int> delaysMs;
  int loopCount = 0;
};

ReadBack readBack(const QByteArray& gif) {
  QBuffer buffer;
  buffer.setData(gif);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  ReadBack out;
  out.loopCount = reader.loopCount();
  for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
    out.size = frame.size();
    out.delaysMs.push_back(reader.nextImageDelay());
  }
  return out;
}

TEST(GifReencoding, DelaysAsStoredAndLoopForEver) {
  struct Case {
    int storedMs;
    double seconds;
  };
  const Case cases[] = {{0, 0.1}, {10, 0.1}, {19, 0.1}, {20, 0.02}, {500, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedMs);
    EXPECT_DOUBLE_EQ(frameDelay(c.storedMs), c.seconds);
  }

  const std::optional<QByteArray> gif =
      writeGIF({{flat({6, 3}, 10), 0.02}, {flat({6, 3}, 200), 0.5}});
  ASSERT_TRUE(gif.has_value());
  const ReadBack back = readBack(*gif);
  EXPECT_EQ(back.delaysMs, (std::vector<int>{20, 500}));
  EXPECT_EQ(back.size, QSize(6, 3));
  EXPECT_EQ(back.loopCount, -1) << "repeats without end";
  EXPECT_TRUE(gif->contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16)));
  EXPECT_FALSE(writeGIF({}).has_value());
}

TEST(GifReencoding, StrideAndTenSecondCap) {
  struct Case {
    const char* name;
    int sourceFrames;
    double delay;
    int maxFrames;
    std::vector<int> expectedMs;
  };
  const Case cases[] = {
      {"100 frames into 60: stride 2", 100, 0.1, 60, std::vector<int>(50, 200)},
      {"60 frames into 60: stride 1", 60, 0.1, 60, std::vector<int>(60, 100)},
      {"61 frames into 60: stride 2, a last group of one", 61, 0.1, 60,
       [] {
         std::vector<int> d(30, 200);
         d.push_back(100);
         return d;
       }()},
      {"30 frames of 0.5 s: cut at exactly 10 s", 30, 0.5, 60, std::vector<int>(20, 500)},
      {"one frame of 12 s is still taken", 1, 12.0, 60, {12000}},
      {"frames without a usable delay", 3, 0.001, 60, {100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QByteArray> out =
        reencodeGIF(animation(c.sourceFrames, c.delay), 64, c.maxFrames);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(readBack(*out).delaysMs, c.expectedMs);
  }
}

TEST(GifReencoding, SizesStillsAndGarbage) {
  const std::optional<QByteArray> small = reencodeGIF(animation(3, 0.1, {100, 50}), 40, 60);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(readBack(*small).size, QSize(40, 20));
  const std::optional<QByteArray> kept = reencodeGIF(animation(3, 0.1, {30, 10}), 40, 60);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(readBack(*kept).size, QSize(30, 10)) << "never enlarged";

  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(flat({8, 8}, 99).save(&buffer, "png"));
  const std::optional<QByteArray> still = reencodeGIF(png, 64, 60);
  ASSERT_TRUE(still.has_value());
  EXPECT_EQ(readBack(*still).delaysMs, std::vector<int>{100});

  EXPECT_FALSE(reencodeGIF("no picture here", 64, 60).has_value());
}

TEST(GifReencoding, FitTakesTheLargestSizeWithinTheBudget) {
  std::vector<GifFrame> frames;
  for (quint32 i = 0; i < 6; ++i) frames.push_back({noise({512, 512}, i + 1), 0.1});
  const std::optional<QByteArray> source = writeGIF(frames);
  ASSERT_TRUE(source.has_value());
  ASSERT_GT(source->size(), kGifSizeBudget) << "the full size does not fit";

  const std::optional<QByteArray> fitted = fitGIF(*source, 60, {512, 384, 128, 64});
  ASSERT_TRUE(fitted.has_value());
  EXPECT_LE(fitted->size(), kGifSizeBudget);
  const int side = readBack(*fitted).size.width();
  EXPECT_TRUE(side == 384 || side == 128) << side;
  EXPECT_GT(reencodeGIF(*source, side == 384 ? 512 : 384, 60)->size(), kGifSizeBudget)
      << "the next larger size would not have fitted";

  EXPECT_FALSE(fitGIF(*source, 60, {}).has_value());
  EXPECT_FALSE(fitGIF(*source, 60, {512}).has_value());
  EXPECT_FALSE(fitGIF("garbage", 60, {128, 64}).has_value());
}

TEST(GifReencoding, FramesOfAVideo) {
  struct Count {
    double seconds;
    int maxFrames, expected;
  };
  const Count counts[] = {{25, 60, 60},  {3.05, 60, 30}, {0.3, 60, 2},
                          {0.05, 60, 1}, {10, 200, 100}, {0, 60, 1}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(videoGifFrameCount(c.seconds, c.maxFrames), c.expected);
  }

  const QString video = newPrivateTempPath("mp4");
  ASSERT_TRUE(testing::writeTestVideo(video, {.size = {64, 32}, .seconds = 25, .frameRate = 20}));
  const std::optional<QByteArray> gif = gifFromVideo(video, 32, 60);
  ASSERT_TRUE(gif.has_value());
  const ReadBack back = readBack(*gif);
  EXPECT_EQ(back.delaysMs, std::vector<int>(60, 100));
  EXPECT_EQ(back.size, QSize(32, 16));
  EXPECT_EQ(back.loopCount, -1);

  // Frame i is the one on screen at i × 0.1 s: source frame 2i at 20 frames a second.
  QBuffer buffer;
  buffer.setData(*gif);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  for (int i = 0; i < 60; ++i) {
    const QImage frame = reader.read();
    ASSERT_FALSE(frame.isNull());
    EXPECT_NEAR(qGray(frame.pixel(24, 12)), testing::greyOfFrame(2 * i), 8) << i;
  }

  const QString tiny = newPrivateTempPath("mp4");
  ASSERT_TRUE(testing::writeTestVideo(tiny, {.seconds = 0.3, .frameRate = 10}));
  EXPECT_EQ(readBack(gifFromVideo(tiny, 64, 60).value_or(QByteArray())).delaysMs.size(), 2u);
  EXPECT_FALSE(gifFromVideo(newPrivateTempPath("mp4"), 64, 60).has_value());
}

}  // namespace
}  // namespace kandro::media

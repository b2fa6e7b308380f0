#include "app/media/video/video_frame_convert.h"

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/media/video/video_test_support.h"

namespace kandro::media {
namespace {

using Pack = std::function<void(const I420Frame&, QVideoFrame&)>;

// Writes `src` into a frame of `format` with `pack`, row padding included.
QVideoFrame frameOf(const I420Frame& src, QVideoFrameFormat::PixelFormat format, const Pack& pack) {
  QVideoFrame f(QVideoFrameFormat(QSize(src.width, src.height), format));
  if (!f.map(QVideoFrame::WriteOnly)) return {};
  pack(src, f);
  f.unmap();
  return f;
}

void copyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytes, int rows) {
  for (int r = 0; r < rows; ++r) std::memcpy(dst + r * dstStride, src + r * srcStride, bytes);
}

// The three planes of `s` as they are.
void packPlanar(const I420Frame& s, QVideoFrame& f) {
  copyRows(f.bits(0), f.bytesPerLine(0), s.y(), s.strideY(), s.width, s.height);
  copyRows(f.bits(1), f.bytesPerLine(1), s.u(), s.strideUV(), s.strideUV(), s.chromaHeight());
  copyRows(f.bits(2), f.bytesPerLine(2), s.v(), s.strideUV(), s.strideUV(), s.chromaHeight());
}

// The luma plane, then the chroma pairs interleaved: U first (NV12) or V first (NV21).
Pack packSemiPlanar(bool vFirst) {
  return [vFirst](const I420Frame& s, QVideoFrame& f) {
    copyRows(f.bits(0), f.bytesPerLine(0), s.y(), s.strideY(), s.width, s.height);
    for (int r = 0; r < s.chromaHeight(); ++r) {
      for (int c = 0; c < s.strideUV(); ++c) {
        uint8_t* pair = f.bits(1) + r * f.bytesPerLine(1) + 2 * c;
        pair[vFirst ? 1 : 0] = s.u()[r * s.strideUV() + c];
        pair[vFirst ? 0 : 1] = s.v()[r * s.strideUV() + c];
      }
    }
  };
}

int maxDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  int worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST(VideoFrameConvert, CameraLayoutsToI420) {
  const I420Frame src = testing::syntheticFrame(320, 240, 0x5a5a);
  struct Case {
    const char* name;
    QVideoFrameFormat::PixelFormat format;
    Pack pack;
    int lumaTolerance;
    int chromaTolerance;
  };
  const Case cases[] = {
      {"planar", QVideoFrameFormat::Format_YUV420P, packPlanar, 0, 0},
      {"semi-planar", QVideoFrameFormat::Format_NV12, packSemiPlanar(false), 0, 0},
      {"packed 4:2:2", QVideoFrameFormat::Format_YUYV,
       [](const I420Frame& s, QVideoFrame& f) {
         for (int r = 0; r < s.height; ++r) {
           uint8_t* row = f.bits(0) + r * f.bytesPerLine(0);
           for (int c = 0; c < s.width / 2; ++c) {
             row[4 * c] = s.y()[r * s.strideY() + 2 * c];
             row[4 * c + 1] = s.u()[(r / 2) * s.strideUV() + c];
             row[4 * c + 2] = s.y()[r * s.strideY() + 2 * c + 1];
             row[4 * c + 3] = s.v()[(r / 2) * s.strideUV() + c];
           }
         }
       },
       0, 0},
      {"32-bit BGRA", QVideoFrameFormat::Format_BGRA8888,
       [](const I420Frame& s, QVideoFrame& f) {
         libyuv::I420ToARGB(s.y(), s.strideY(), s.u(), s.strideUV(), s.v(), s.strideUV(), f.bits(0),
                            f.bytesPerLine(0), s.width, s.height);
       },
       // Colours outside the RGB gamut clip on the way through RGB.
       16, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = i420FromVideoFrame(frameOf(src, c.format, c.pack));
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->width, 320);
    ASSERT_EQ(got->height, 240);
    EXPECT_LE(maxDifference(got->y(), src.y(), src.sizeY()), c.lumaTolerance);
    EXPECT_LE(maxDifference(got->u(), src.u(), src.sizeUV()), c.chromaTolerance);
    EXPECT_EQ(testing::readCounter(*got), std::optional<uint32_t>(0x5a5a));
  }
  EXPECT_FALSE(i420FromVideoFrame(QVideoFrame()).has_value());

  SCOPED_TRACE("the same bytes read as RGBA swap red and blue: far off");
  const auto swapped =
      i420FromVideoFrame(frameOf(src, QVideoFrameFormat::Format_RGBA8888, cases[3].pack));
  ASSERT_TRUE(swapped.has_value());
  EXPECT_GT(maxDifference(swapped->u(), src.u(), src.sizeUV()), 60);
}

TEST(VideoFrameConvert, FourTwoZeroLayoutsAreKeptAsPicturesWrittenAtAnySize) {
  const I420Frame src = testing::syntheticFrame(322, 242, 0x0f0f);  // odd chroma sizes
  struct Case {
    const char* name;
    QVideoFrameFormat::PixelFormat format;
    Pack pack;
  };
  const Case cases[] = {
      {"planar", QVideoFrameFormat::Format_YUV420P, packPlanar},
      {"NV12", QVideoFrameFormat::Format_NV12, packSemiPlanar(false)},
      {"NV21", QVideoFrameFormat::Format_NV21, packSemiPlanar(true)},
  };
  const I420Frame smaller = scaleI420(src, 200, 150);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QVideoFrame frame = frameOf(src, c.format, c.pack);
    const auto picture = cameraPictureOf(frame);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 322);
    EXPECT_EQ(picture->height(), 242);
    I420Frame out;
    ASSERT_TRUE(picture->writeI420(322, 242, out));
    EXPECT_EQ(out.data, src.data);
    // The same as converting first and scaling after.
    ASSERT_TRUE(picture->writeI420(200, 150, out));
    ASSERT_EQ(out.width, 200);
    EXPECT_EQ(out.data, smaller.data);
    EXPECT_FALSE(frame.isMapped());
  }
  SCOPED_TRACE("other layouts are converted as they come");
  EXPECT_FALSE(cameraPictureOf(QVideoFrame()));
  EXPECT_FALSE(cameraPictureOf(
      QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_YUYV))));
  EXPECT_FALSE(cameraPictureOf(
      QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_BGRA8888))));
}

TEST(VideoFrameConvert, DecodedPictureToYuv420pAndBack) {
  const I420Frame src = testing::syntheticFrame(322, 242, 7);  // odd chroma sizes
  // Planes as a decoder keeps them: rows wider than the picture, the bytes
  // past its edge not part of it.
  constexpr int kPadY = 62, kPadUV = 31;
  const int strideY = src.width + kPadY, strideUV = src.strideUV() + kPadUV;
  std::vector<uint8_t> y(static_cast<size_t>(strideY) * src.height, 0xEE);
  std::vector<uint8_t> u(static_cast<size_t>(strideUV) * src.chromaHeight(), 0x11);
  std::vector<uint8_t> v(u.size(), 0x22);
  for (int r = 0; r < src.height; ++r) {
    std::copy_n(src.y() + r * src.strideY(), src.width, y.begin() + r * strideY);
  }
  for (int r = 0; r < src.chromaHeight(); ++r) {
    std::copy_n(src.u() + r * src.strideUV(), src.strideUV(), u.begin() + r * strideUV);
    std::copy_n(src.v() + r * src.strideUV(), src.strideUV(), v.begin() + r * strideUV);
  }
  struct Case {
    const char* name;
    QVideoFrame frame;
  };
  const Case cases[] = {
      {"a picture of its own", videoFrameFromI420(src)},
      {"planes read in place",
       videoFrameFromPlanes(
           I420Planes{src.width, src.height, y.data(), u.data(), v.data(), strideY, strideUV})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.frame.isValid());
    EXPECT_EQ(c.frame.pixelFormat(), QVideoFrameFormat::Format_YUV420P);
    const auto back = i420FromVideoFrame(c.frame);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->data, src.data);
  }
  EXPECT_FALSE(videoFrameFromI420(I420Frame{}).isValid());
  // Rows narrower than the picture are not a picture.
  EXPECT_FALSE(videoFrameFromPlanes(I420Planes{src.width, src.height, y.data(), u.data(), v.data(),
                                               src.width - 2, strideUV})
                   .isValid());
}

}  // namespace
}  // namespace kandro::media

#include "app/media/video/camera_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/media/video/video_source.h"
#include "app/media/video/video_test_support.h"

namespace kandro::media {
namespace {

using testing::SemiPlanarPicture;
using testing::syntheticFrame;

int maxDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  int worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// `f`'s planes copied with rows padded past the picture.
struct PaddedPlanar {
  explicit PaddedPlanar(const I420Frame& f)
      : strideY(f.width + 8), strideUV(f.strideUV() + 8), width(f.width), height(f.height) {
    y.assign(static_cast<size_t>(strideY) * f.height, 0xEE);
    u.assign(static_cast<size_t>(strideUV) * f.chromaHeight(), 0xEE);
    v = u;
    for (int r = 0; r < f.height; ++r) {
      std::copy_n(f.y() + r * f.strideY(), f.width, y.data() + r * strideY);
    }
    for (int r = 0; r < f.chromaHeight(); ++r) {
      std::copy_n(f.u() + r * f.strideUV(), f.strideUV(), u.data() + r * strideUV);
      std::copy_n(f.v() + r * f.strideUV(), f.strideUV(), v.data() + r * strideUV);
    }
  }
  PlanarPlanes planes() const {
    return {y.data(), strideY, u.data(), strideUV, v.data(), strideUV, width, height};
  }
  int strideY, strideUV, width, height;
  std::vector<uint8_t> y, u, v;
};

TEST(CameraPicture, OnePassGivesThePictureOfConvertingThenScaling) {
  // The reference: the camera's frame converted at its own size (exactly
  // the I420 the layouts were made from), then scaled as the encoder
  // scales other frames. The one pass must give the same bytes.
  struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
  };
  const Case cases[] = {
      {"same size: a plain conversion", 320, 240, 320, 240},
      {"the ladder's rung from a 720p camera", 1280, 720, 738, 414},
      {"halved", 640, 480, 320, 240},
      {"odd sizes both sides", 641, 481, 353, 199},
      {"upscaled", 320, 240, 480, 360},
  };
  enum class Layout { nv12, nv21, planar };
  for (const Case& c : cases) {
    for (const Layout layout : {Layout::nv12, Layout::nv21, Layout::planar}) {
      SCOPED_TRACE(std::string(c.name) + (layout == Layout::nv12   ? " NV12"
                                          : layout == Layout::nv21 ? " NV21"
                                                                   : " planar"));
      I420Frame dst;
      const uint8_t* buffer = nullptr;
      // Twice into one destination: the second picture replaces the first
      // in the same buffer.
      for (uint32_t counter : {3u, 0x5a5au}) {
        const I420Frame src = syntheticFrame(c.srcW, c.srcH, counter);
        bool ok = false;
        if (layout == Layout::planar) {
          ok = writeI420Scaled(PaddedPlanar(src).planes(), c.dstW, c.dstH, dst);
        } else {
          ok = SemiPlanarPicture(src, layout == Layout::nv21).writeI420(c.dstW, c.dstH, dst);
        }
        ASSERT_TRUE(ok);
        ASSERT_TRUE(dst.valid());
        ASSERT_EQ(dst.width, c.dstW);
        ASSERT_EQ(dst.height, c.dstH);
        if (buffer != nullptr) {
          EXPECT_EQ(dst.data.data(), buffer);
        }
        buffer = dst.data.data();
        I420Frame want;
        scaleI420Into(src, c.dstW, c.dstH, want);
        EXPECT_EQ(maxDifference(dst.y(), want.y(), want.sizeY()), 0);
        EXPECT_EQ(maxDifference(dst.u(), want.u(), want.sizeUV()), 0);
        EXPECT_EQ(maxDifference(dst.v(), want.v(), want.sizeUV()), 0);
      }
    }
  }
}

TEST(CameraPicture, RefusesPlanesWithoutPixels) {
  I420Frame dst;
  EXPECT_FALSE(writeI420Scaled(SemiPlanarPlanes{}, 320, 240, dst));
  EXPECT_FALSE(writeI420Scaled(PlanarPlanes{}, 320, 240, dst));
  const SemiPlanarPicture picture(syntheticFrame(64, 48, 1));
  EXPECT_FALSE(picture.writeI420(0, 240, dst));
}

TEST(CameraPicture, CapturedFrameGivesI420AtTheCameraSize) {
  const I420Frame src = syntheticFrame(322, 242, 9);
  const CapturedFrame raw{std::make_shared<const SemiPlanarPicture>(src), 5};
  EXPECT_EQ(raw.width(), 322);
  EXPECT_EQ(raw.height(), 242);
  const auto converted = raw.i420();
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->data, src.data);

  const auto image = std::make_shared<const I420Frame>(src);
  const CapturedFrame plain{image, 5};
  EXPECT_EQ(plain.i420(), image);  // no copy
  EXPECT_EQ(CapturedFrame{}.i420(), nullptr);
  EXPECT_EQ(CapturedFrame{}.width(), 0);
}

}  // namespace
}  // namespace kandro::media

#include "app/media/video/camera_config.h"

#include <gtest/gtest.h>

#include <array>

#include "app/media/video/video_capture_test_support.h"

namespace kandro::media {
namespace {

using testing::RungTable;

CameraFormat fmtOf(int32_t w, int32_t h, std::vector<double> rates = {30.0}) {
  return CameraFormat{w, h, std::move(rates)};
}

TEST(CameraConfig, EncoderSizeKeepsAspectWithinTheBaseArea) {
  struct Case {
    int32_t cw, ch, bw, bh, w, h;
  };
  const std::array cases{
      Case{1280, 720, 640, 480, 738, 414}, Case{1920, 1080, 640, 480, 738, 414},
      Case{320, 240, 640, 480, 320, 240},  Case{1280, 720, 352, 288, 424, 238},
      Case{1, 1, 640, 480, 2, 2},          Case{0, 720, 640, 480, 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cw << "x" << c.ch << " on " << c.bw << "x" << c.bh);
    VideoConfig base;
    base.width = c.bw;
    base.height = c.bh;
    EXPECT_EQ(encoderSize(c.cw, c.ch, base), std::make_pair(c.w, c.h));
  }
}

TEST(CameraConfig, BestCameraConfigAt20Fps) {
  struct Case {
    const char* name;
    CameraDevice device;
    int32_t w, h, bitrate;
  };
  const RungTable table;
  const std::array cases{
      Case{"16:9 720p wins",
           CameraDevice{"a", {fmtOf(1280, 720), fmtOf(960, 720), fmtOf(640, 480)}}, 1280, 720,
           2000000},
      Case{"1080p lies outside the range", CameraDevice{"b", {fmtOf(640, 480), fmtOf(1920, 1080)}},
           640, 480, 450000},
      Case{"a 15 fps format never qualifies; 16:9 beats a larger 4:3",
           CameraDevice{"c", {fmtOf(1280, 720, {15.0}), fmtOf(960, 720), fmtOf(640, 360)}}, 640,
           360, 250000},
      Case{"no formats", CameraDevice{"d", {}}, 640, 480, 450000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoConfig got = bestCameraConfig(c.device, 20.0, table);
    EXPECT_EQ(got, (VideoConfig{c.w, c.h, 20, 30.0, c.bitrate}));
  }
}

TEST(CameraConfig, ActiveFormatScores) {
  const VideoConfig want{1280, 720, 20, 30.0, 2000000};
  EXPECT_EQ(activeFormatScore(fmtOf(1280, 720), 1280, 720), 0);
  EXPECT_EQ(activeFormatScore(fmtOf(1920, 1080), 1280, 720), 1000);
  EXPECT_EQ(activeFormatScore(fmtOf(1280, 960), 1280, 720), 444684);
  struct Case {
    const char* name;
    std::vector<CameraFormat> formats;
    std::optional<size_t> chosen;
  };
  const std::array cases{
      Case{"exact size wins", {fmtOf(1920, 1080), fmtOf(1280, 720)}, 1},
      Case{"closer aspect beats a smaller surplus", {fmtOf(1280, 960), fmtOf(1920, 1080)}, 1},
      Case{
          "smaller in either side never chosen", {fmtOf(640, 480), fmtOf(1280, 600)}, std::nullopt},
      Case{"too slow", {fmtOf(1280, 720, {15.0})}, std::nullopt},
      Case{"no frame-rate ranges", {fmtOf(1280, 720, {})}, std::nullopt},
      Case{"equal scores keep the first", {fmtOf(1920, 1080, {30}), fmtOf(1920, 1080, {60})}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseActiveFormat(c.formats, want), c.chosen);
  }
  VideoConfig anyRate = want;
  anyRate.fps = 0;
  EXPECT_EQ(chooseActiveFormat({fmtOf(1280, 720, {})}, anyRate), std::optional<size_t>(0));
}

TEST(CameraConfig, RungConfigNeverGrowsTheBase) {
  struct Case {
    VideoConfig base;
    std::optional<int32_t> rung;
    int32_t w, h;
  };
  const VideoConfig hd{1280, 720, 20, 30.0, 2000000};
  const VideoConfig vga{640, 480, 20, 30.0, 450000};
  const std::array cases{
      Case{hd, 0, 1280, 720}, Case{hd, 2, 640, 480},
      Case{hd, 4, 352, 288},  Case{hd, std::nullopt, 1280, 720},
      Case{hd, 5, 1280, 720}, Case{hd, -1, 1280, 720},
      Case{vga, 1, 640, 480}, Case{vga, 3, 480, 360},
  };
  const RungTable table;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.base.width << " rung " << c.rung.value_or(-99));
    const VideoConfig got = configForQualityStep(c.rung, c.base, table);
    VideoConfig expected = c.base;
    expected.width = c.w;
    expected.height = c.h;
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace kandro::media

#include "app/client/client_calls.h"

#include <array>
#include <optional>

#include <gtest/gtest.h>

namespace kandro::app {
namespace {

TEST(KandroClientRequestTest, VideoTargetUnpacksEveryField) {
  struct Case {
    const char* name;
    int64_t packed;
    VideoSendTarget expected;
  };
  const int64_t all = int64_t{1500000} | (int64_t{3} << 32) | (int64_t{1} << 40) |
                      (int64_t{5} << 41) | (int64_t{12} << 48) | (int64_t{24} << 56);
  const std::array cases{
      Case{"no target", -1, {0, 1, false, std::nullopt, 0, 0}},
      Case{"zero divisor reads one", 800000, {800000, 1, false, std::nullopt, 0, 0}},
      Case{"quality step one less", int64_t{1} << 41, {0, 1, false, 0u, 0, 0}},
      Case{"every field", all, {1500000, 3, true, 4u, 12, 24000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoSendTarget t = decodeVideoTarget(c.packed);
    EXPECT_EQ(t.bitrate, c.expected.bitrate);
    EXPECT_EQ(t.frameDivisor, c.expected.frameDivisor);
    EXPECT_EQ(t.paused, c.expected.paused);
    EXPECT_EQ(t.qualityStep, c.expected.qualityStep);
    EXPECT_EQ(t.audioLossPercent, c.expected.audioLossPercent);
    EXPECT_EQ(t.audioBitrate, c.expected.audioBitrate);
  }
}

}  // namespace
}  // namespace kandro::app

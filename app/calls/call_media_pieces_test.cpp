// The pieces of the received-media path: the rate-limited drop lines, the
// audio held before the player exists, and the sample conversion.
#include <gtest/gtest.h>

#include "app/calls/call_drop_log.h"
#include "app/calls/pending_pcm.h"

namespace kandro::calls {
namespace {

TEST(CallDropLogTest, OneLinePerSecondCountingTheDropsItStandsFor) {
  CallDropLog log;
  int made = 0;
  const auto line = [&made] {
    ++made;
    return QStringLiteral("dropped stale audio frame");
  };
  struct Drop {
    double at;
    std::optional<QString> expected;
  } drops[] = {
      {0.0, QStringLiteral("dropped stale audio frame")},
      {0.1, std::nullopt},
      {0.2, std::nullopt},
      {1.0, QStringLiteral("dropped stale audio frame (3 since the last such line)")},
      {1.999, std::nullopt},
      {2.0, QStringLiteral("dropped stale audio frame (2 since the last such line)")},
  };
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.at);
    EXPECT_EQ(log.record(d.at, line), d.expected);
  }
  EXPECT_EQ(made, 3) << "a line is made only when one is due";
  EXPECT_EQ(log.total(), 6);

  log.reset();
  EXPECT_EQ(log.total(), 0);
  EXPECT_EQ(log.record(2.1, line), QStringLiteral("dropped stale audio frame"));
}

TEST(PendingPCMFramesTest, KeepsTheNewestFiftyInOrder) {
  PendingPCMFrames held;
  for (int16_t i = 0; i < 60; ++i) held.push(PCMFrame(960, i));
  EXPECT_EQ(held.size(), 50u);
  const std::vector<PCMFrame> frames = held.take();
  ASSERT_EQ(frames.size(), 50u);
  EXPECT_EQ(frames.front()[0], 10);
  EXPECT_EQ(frames.back()[0], 59);
  EXPECT_EQ(held.size(), 0u);
}

TEST(PcmToFloatTest, ScalesIntoMinusOneToOne) {
  const std::vector<int16_t> in = {-32768, -16384, 0, 16384, 32767};
  std::vector<float> out(in.size());
  pcmToFloat(in, out);
  EXPECT_FLOAT_EQ(out[0], -1.0f);
  EXPECT_FLOAT_EQ(out[1], -0.5f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 0.5f);
  EXPECT_FLOAT_EQ(out[4], 32767.0f / 32768.0f);
  EXPECT_LT(out[4], 1.0f);
}

}  // namespace
}  // namespace kandro::calls

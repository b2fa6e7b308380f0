#include "app/notes/voice_bubble_rules.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::notes {
namespace {

TEST(VoiceBubbleRulesTest, BarsComeFromASixtyFourByteWaveformOnly) {
  struct Case {
    const char* name;
    std::optional<store::Bytes> thumb;
    double first;
    double last;
  };
  store::Bytes ramp(64);
  for (size_t i = 0; i < 64; ++i) ramp[i] = static_cast<uint8_t>(i * 4);
  ramp[63] = 255;
  const std::array cases = {
      Case{"none", std::nullopt, 0.15, 0.15},
      Case{"63 bytes", store::Bytes(63, 200), 0.15, 0.15},
      Case{"65 bytes", store::Bytes(65, 200), 0.15, 0.15},
      Case{"64 zero bytes", store::Bytes(64, 0), 0.12, 0.12},
      Case{"a ramp", ramp, 0.12, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<double> bars = bubbleLevels(c.thumb);
    ASSERT_EQ(bars.size(), 64);
    EXPECT_DOUBLE_EQ(bars.front(), c.first);
    EXPECT_DOUBLE_EQ(bars.back(), c.last);
  }
}

TEST(VoiceBubbleRulesTest, SymbolIsTheFirstStateThatApplies) {
  struct Case {
    BubbleSymbolInput in;
    const char* symbol;
  };
  const std::array cases = {
      Case{{true, true, true, true, false}, "arrow.clockwise"},  // retry wins over playing
      Case{{false, true, true, true, false}, "pause.fill"},
      Case{{false, true, true, false, false}, "play.fill"},
      Case{{false, true, false, true, false}, "play.fill"},  // another note plays
      Case{{false, false, false, false, true}, "clock.badge.xmark"},
      Case{{false, false, true, true, false}, "arrow.down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(bubbleSymbol(c.in), c.symbol);
  }
}

TEST(VoiceBubbleRulesTest, TimeCountsUpOnlyForTheCurrentNote) {
  EXPECT_DOUBLE_EQ(bubbleSeconds(true, true, 2.5, 9000), 2.5);
  EXPECT_DOUBLE_EQ(bubbleSeconds(true, false, 2.5, 9000), 2.5);  // paused inside
  EXPECT_DOUBLE_EQ(bubbleSeconds(true, false, 0, 9000), 9.0);    // ended
  EXPECT_DOUBLE_EQ(bubbleSeconds(false, false, 2.5, 9000), 9.0);
  EXPECT_DOUBLE_EQ(bubbleSeconds(false, false, 0, std::nullopt), 0.0);
  EXPECT_EQ(rateText(1.0f), "1\u00d7");
  EXPECT_EQ(rateText(1.5f), "1.5\u00d7");
  EXPECT_EQ(rateText(2.0f), "2\u00d7");
}

}  // namespace
}  // namespace kandro::notes

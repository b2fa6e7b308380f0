// What a speaker on a timer of its own takes from the call's player at a
// tick: what the player holds while the device has enough queued, silence
// only to keep the device from running dry, and a whole buffer for a device
// that has nothing queued, so that it plays.
#include "app/media/audio/refill_amount.h"

#include <gtest/gtest.h>

namespace kandro::media {
namespace {

TEST(RefillAmountTest, TakesWhatTheSourceHoldsAndSilenceOnlyBelowTheLowMark) {
  constexpr size_t kBuffer = 1440;  // 30 ms at 48 kHz
  constexpr size_t kLow = 960;      // two 10 ms ticks
  struct Case {
    const char* name;
    size_t freeFrames;
    std::optional<size_t> holds;
    size_t expected;
  };
  const Case cases[] = {
      {"a source that cannot tell: the whole free space", 480, std::nullopt, 480},
      {"a source holding more than fits: the free space", 480, 4800, 480},
      {"a source holding less than fits: only that", 480, 200, 200},
      // A tick just before the next piece lands takes nothing: the device
      // still plays 20 ms, and the piece goes in at the next tick.
      {"nothing held, the device at the low mark", 480, 0, 0},
      {"nothing held, the device below the low mark: silence up to it", 960, 0, 480},
      {"a little held, the device below the low mark: up to the mark", 1200, 100, 720},
      {"more held than the mark needs: all of it", 1200, 900, 900},
      {"a device with nothing queued takes a whole buffer", kBuffer, 0, kBuffer},
      {"a device with nothing queued, some held", kBuffer, 300, kBuffer},
      {"a full device takes nothing", 0, 4800, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefillLevels levels;
    levels.freeFrames = c.freeFrames;
    levels.bufferFrames = kBuffer;
    levels.lowFrames = kLow;
    levels.sourceHolds = c.holds;
    EXPECT_EQ(refillFrames(levels), c.expected);
  }
}

}  // namespace
}  // namespace kandro::media

// Round-trip learning: samples taken from acknowledgements, the ring of eight,
// growth while steady and the chunk size derived from the mean.
#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "pkg/stream/test_clock.h"
#include "pkg/stream/window_controller.h"

namespace kandro::stream {
namespace {

using std::chrono::milliseconds;

class WindowControllerRttTest : public ::testing::Test {
 protected:
  SendSizes roundTrip(int64_t index, milliseconds rtt) {
    wc->MarkSent(index);
    clock.advance(rtt);
    return wc->OnAck({.AckedUpTo = index});
  }

  TestClock clock;
  std::unique_ptr<WindowController> wc = NewWindowController(clock.fn());
};

TEST_F(WindowControllerRttTest, SteadyRoundTripGrowsWindowByTwoUpToMaximum) {
  for (int64_t i = 0; i < 70; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(roundTrip(i, milliseconds(40)).windowSize, std::min<int64_t>(16 + 2 * (i + 1), 128));
  }
  // A suggestion replaces growth for that acknowledgement.
  wc->MarkSent(70);
  clock.advance(milliseconds(40));
  EXPECT_EQ(wc->OnAck({.AckedUpTo = 70, .SuggestedWindow = 64}).windowSize, 64);
}

TEST_F(WindowControllerRttTest, UnsteadySamplesKeepWindowAndSizeChunksFromMean) {
  // Chunk 0 takes 30.5 ms and chunk 1 11.3 ms: mean 20.9 ms, far from steady.
  wc->MarkSent(0);
  clock.advance(std::chrono::microseconds(19'200));
  wc->MarkSent(1);
  clock.advance(std::chrono::microseconds(11'300));
  // Whole milliseconds: 20 ms × 65,536 bytes ÷ 16 chunks.
  EXPECT_EQ(wc->OnAck({.AckedUpTo = 1}), (SendSizes{16, 81'920}));
  EXPECT_EQ(wc->InFlight(), 0);
}

TEST_F(WindowControllerRttTest, MeanBelowOneMillisecondGivesSmallestChunk) {
  wc->MarkSent(0);
  clock.advance(std::chrono::microseconds(900));
  EXPECT_EQ(wc->OnAck({.AckedUpTo = 0}), (SendSizes{18, 32'768}));
}

TEST_F(WindowControllerRttTest, RingKeepsTheLastEightSamples) {
  // One slow sample, then 40 ms ones: the window stays put until the eighth
  // 40 ms sample pushes the slow one out of the ring.
  EXPECT_EQ(roundTrip(0, milliseconds(100)).windowSize, 18);  // one sample is steady
  for (int64_t i = 1; i <= 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(roundTrip(i, milliseconds(40)).windowSize, 18);
  }
  EXPECT_EQ(roundTrip(8, milliseconds(40)).windowSize, 20);
}

TEST_F(WindowControllerRttTest, CumulativeAckOverNineChunksKeepsEightSamples) {
  // Chunk 0 waits 100 ms, chunks 1..8 wait 40 ms; all are acknowledged at once.
  // Samples are written in index order, so chunk 0's is the one overwritten.
  wc->MarkSent(0);
  clock.advance(milliseconds(60));
  for (int64_t i = 1; i <= 8; ++i) wc->MarkSent(i);
  clock.advance(milliseconds(40));
  // Steady at 40 ms: window 18 and 40 × 65,536 ÷ 18 bytes.
  EXPECT_EQ(wc->OnAck({.AckedUpTo = 8}), (SendSizes{18, 145'635}));
  EXPECT_EQ(wc->InFlight(), 0);
}

TEST_F(WindowControllerRttTest, AckSamplesEveryCoveredChunkIncludingTheLast) {
  // Chunk 6 goes out before chunk 5 (a resend order); the acknowledgement up
  // to 5 samples chunk 5 and leaves 6 waiting.
  wc->MarkSent(6);
  clock.advance(milliseconds(1));
  wc->MarkSent(5);
  clock.advance(milliseconds(19));
  // One 19 ms sample: steady, window 18, 19 × 65,536 ÷ 18 bytes.
  EXPECT_EQ(wc->OnAck({.AckedUpTo = 5}), (SendSizes{18, 69'176}));
  EXPECT_EQ(wc->InFlight(), 0);
  // Chunk 6 still has its send time: covering it later adds a 40 ms sample.
  clock.advance(milliseconds(20));
  EXPECT_EQ(wc->OnAck({.AckedUpTo = 6}).windowSize, 18);  // 19 and 40 ms: not steady
}

// After chunks 0..5 are acknowledged with six steady 18 ms samples (window 18,
// chunk 65,536), a repeated acknowledgement takes a sample only from the chunk
// with the earliest send time, and only when the acknowledgement covers it.
// An added 25 ms sample makes the ring unsteady with a 19 ms mean.
TEST_F(WindowControllerRttTest, RepeatedAckSamplesOldestCoveredResend) {
  struct Case {
    std::string_view name;
    std::array<int64_t, 2> sends;  // sent 1 ms apart; -1 = not sent
    int64_t ackedUpTo;
    SendSizes want;
    int64_t wantInFlight;
    SendSizes wantAfterSecond;  // a second identical acknowledgement
  };
  const std::array cases = {
      // 19 ms × 65,536 ÷ 18; the entry is gone, so the second one adds nothing.
      Case{"resend covered", {2, -1}, 5, {18, 69'176}, 1, {18, 73'019}},
      Case{"covered resend is the oldest", {2, 6}, 5, {18, 69'176}, 2, {18, 73'019}},
      // 18 ms × 65,536 ÷ 20, then 18 ms × 58,982 ÷ 22.
      Case{"oldest is beyond the ack", {6, 2}, 5, {20, 58'982}, 2, {22, 48'258}},
      Case{"older ack than the resend", {4, -1}, 3, {20, 58'982}, 1, {22, 48'258}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clk;
    auto w = NewWindowController(clk.fn());
    for (int64_t i = 0; i <= 5; ++i) w->MarkSent(i);
    clk.advance(milliseconds(18));
    ASSERT_EQ(w->OnAck({.AckedUpTo = 5}), (SendSizes{18, 65'536}));

    for (int64_t index : c.sends) {
      if (index < 0) continue;
      w->MarkSent(index);
      clk.advance(milliseconds(1));
    }
    clk.advance(milliseconds(25) - milliseconds(c.sends[1] < 0 ? 1 : 2));
    EXPECT_EQ(w->OnAck({.AckedUpTo = c.ackedUpTo}), c.want);
    EXPECT_EQ(w->InFlight(), c.wantInFlight);

    clk.advance(milliseconds(1000));
    EXPECT_EQ(w->OnAck({.AckedUpTo = c.ackedUpTo}), c.wantAfterSecond);
  }
}

}  // namespace
}  // namespace kandro::stream

#include "pkg/stream/window_controller.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

#include "pkg/stream/test_clock.h"

namespace kandro::stream {
namespace {

using std::chrono::milliseconds;

class WindowControllerTest : public ::testing::Test {
 protected:
  // Marks chunks first..last as sent at the current time.
  void markRange(int64_t first, int64_t last) {
    for (int64_t i = first; i <= last; ++i) wc->MarkSent(i);
  }

  TestClock clock;
  std::unique_ptr<WindowController> wc = NewWindowController(clock.fn());
};

TEST_F(WindowControllerTest, NewControllerUsesDefaults) {
  EXPECT_EQ(wc->WindowSize(), 16);
  EXPECT_EQ(wc->ChunkSize(), 65'536);
  EXPECT_EQ(wc->InFlight(), 0);
  EXPECT_TRUE(wc->CanSend());
  // Without a clock of its own the controller reads the monotonic clock.
  auto real = NewWindowController();
  real->MarkSent(0);
  real->OnAck({.AckedUpTo = 0});
  EXPECT_EQ(real->InFlight(), 0);
}

TEST_F(WindowControllerTest, WindowLimitsChunksInFlight) {
  markRange(0, 15);
  EXPECT_EQ(wc->InFlight(), 16);
  EXPECT_FALSE(wc->CanSend());

  // Cumulative acknowledgement from -1 up to 3 frees four slots. The window
  // is pinned with a suggestion so that round-trip growth cannot mask the count.
  clock.advance(milliseconds(10));
  wc->OnAck({.AckedUpTo = 3, .SuggestedWindow = 16});
  EXPECT_EQ(wc->InFlight(), 12);
  EXPECT_TRUE(wc->CanSend());

  // Repeated and older acknowledgements free nothing.
  wc->OnAck({.AckedUpTo = 3, .SuggestedWindow = 16});
  wc->OnAck({.AckedUpTo = 1, .SuggestedWindow = 16});
  EXPECT_EQ(wc->InFlight(), 12);

  // Acknowledging far more than is counted in flight stops at zero.
  wc->OnAck({.AckedUpTo = 100, .SuggestedWindow = 16});
  EXPECT_EQ(wc->InFlight(), 0);
}

TEST_F(WindowControllerTest, MarkSentCountsCallsNotChunks) {
  wc->MarkSent(0);
  wc->MarkSent(0);
  EXPECT_EQ(wc->InFlight(), 2);
  wc->OnAck({.AckedUpTo = 0, .SuggestedWindow = 16});
  EXPECT_EQ(wc->InFlight(), 1);
}

TEST_F(WindowControllerTest, AckAtTopOfIndexRangeIsSafe) {
  markRange(0, 5);
  wc->OnAck({.AckedUpTo = std::numeric_limits<int64_t>::max(), .SuggestedWindow = 16});
  EXPECT_EQ(wc->InFlight(), 0);
  EXPECT_TRUE(wc->CanSend());
  wc->OnAck({.AckedUpTo = std::numeric_limits<int64_t>::min()});
  EXPECT_EQ(wc->InFlight(), 0);
}

TEST_F(WindowControllerTest, TimeoutHalvesWindowDownToFour) {
  struct Case {
    std::string_view name;
    int64_t window;
    int64_t want;
  };
  const std::array cases = {
      Case{"nine", 9, 4},     Case{"five", 5, 4},       Case{"four stays", 4, 4},
      Case{"sixteen", 16, 8}, Case{"maximum", 128, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wc->SetWindowSize(c.window);
    wc->MarkSent(0);
    const int64_t inFlight = wc->InFlight();
    wc->OnTimeout();
    EXPECT_EQ(wc->WindowSize(), c.want);
    EXPECT_EQ(wc->InFlight(), inFlight);  // a timeout frees nothing
  }
}

TEST_F(WindowControllerTest, SettersClampToBounds) {
  struct Case {
    std::string_view name;
    int64_t window, wantWindow;
    int64_t chunk, wantChunk;
  };
  const std::array cases = {
      Case{"zero", 0, 4, 0, 32'768},
      Case{"negative", -1, 4, -1, 32'768},
      Case{"inside", 50, 50, 100'000, 100'000},
      Case{"at the bounds", 128, 128, 2'097'152, 2'097'152},
      Case{"above", 200, 128, int64_t{1} << 40, 2'097'152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wc->SetWindowSize(c.window);
    wc->SetChunkSize(c.chunk);
    EXPECT_EQ(wc->WindowSize(), c.wantWindow);
    EXPECT_EQ(wc->ChunkSize(), c.wantChunk);
  }
}

// Suggestions arrive on acknowledgements without progress and with no
// round-trip samples, so only the suggestion rule can move the sizes.
TEST_F(WindowControllerTest, SuggestedWindowRule) {
  struct Case {
    std::string_view name;
    int64_t window;
    int64_t inFlight;
    int64_t suggested;
    int64_t want;
  };
  const std::array cases = {
      Case{"above the maximum", 16, 0, 200, 128},
      Case{"below the minimum", 16, 0, 1, 4},
      Case{"busy, larger but under 125 %", 16, 5, 19, 16},
      Case{"busy, at 125 %", 16, 5, 20, 20},
      Case{"busy, 125 % of 20 is 25", 20, 5, 25, 25},
      Case{"busy, just under 25", 20, 5, 24, 20},
      Case{"busy, 125 % of 7 rounds down to 8", 7, 5, 8, 8},
      Case{"busy, far larger", 16, 5, 100, 100},
      Case{"busy, smaller", 16, 5, 10, 16},
      Case{"busy, equal", 16, 5, 16, 16},
      Case{"four in flight is busy", 16, 4, 17, 16},
      Case{"idle, slightly larger", 16, 3, 17, 17},
      Case{"idle, smaller", 16, 3, 10, 10},
      Case{"idle, clamped up", 16, 0, 2, 4},
      Case{"zero is no suggestion", 16, 0, 0, 16},
      Case{"negative is no suggestion", 16, 0, -8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = NewWindowController(clock.fn());
    fresh->SetWindowSize(c.window);
    for (int64_t i = 0; i < c.inFlight; ++i) fresh->MarkSent(100 + i);
    const SendSizes got = fresh->OnAck({.AckedUpTo = -1, .SuggestedWindow = c.suggested});
    EXPECT_EQ(got, (SendSizes{c.want, 65'536}));
    EXPECT_EQ(fresh->WindowSize(), c.want);
  }
}

TEST_F(WindowControllerTest, BusySenderAdoptsSmallerWindowOnceDrained) {
  markRange(0, 4);
  EXPECT_EQ(wc->OnAck({.AckedUpTo = -1, .SuggestedWindow = 10}).windowSize, 16);
  clock.advance(milliseconds(5));
  // Acknowledging chunks 0 and 1 leaves three in flight, below the busy mark.
  EXPECT_EQ(wc->OnAck({.AckedUpTo = 1, .SuggestedWindow = 10}).windowSize, 10);
}

TEST_F(WindowControllerTest, SuggestedChunkIsClamped) {
  struct Case {
    std::string_view name;
    int64_t suggested;
    int64_t want;
  };
  const std::array cases = {
      Case{"below the minimum", 10'000, 32'768},
      Case{"above the maximum", 8'000'000, 2'097'152},
      Case{"inside", 100'000, 100'000},
      Case{"zero keeps the size", 0, 100'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wc->SetChunkSize(100'000);
    EXPECT_EQ(wc->OnAck({.AckedUpTo = -1, .SuggestedChunk = c.suggested}).chunkSize, c.want);
  }
}

}  // namespace
}  // namespace kandro::stream

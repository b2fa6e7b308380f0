// The staleness guard on a clock moved by hand.
#include <gtest/gtest.h>

#include "app/media/prep/media_staleness_guard.h"

namespace kandro::media {
namespace {

using namespace std::chrono_literals;

struct HandClock {
  std::chrono::steady_clock::time_point now{};
  MediaStalenessGuard::Clock fn() {
    return [this] { return now; };
  }
};

TEST(MediaStalenessGuard, DriftAgainstTheFastestFrame) {
  HandClock clock;
  MediaStalenessGuard guard(700, clock.fn());
  struct Step {
    const char* name;
    std::chrono::microseconds advance;
    std::uint32_t ts;
    bool stale;
    double drift;
  };
  // Offsets: local ms since the anchor minus the sender's timestamp.
  const Step steps[] = {
      {"first frame sets the baseline", 100ms, 1'000'000, false, 0},
      {"keeps pace", 20ms, 1'000'020, false, 0},
      {"exactly 700 late", 720ms, 1'000'040, false, 700},
      {"700.5 late", 20500us, 1'000'060, true, 700.5},
      {"faster than all before lowers the baseline", 0ms, 1'001'000, false, 0},
      {"as late as the earlier ones now shows", 20ms, 1'000'080, true, 940},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    clock.now += s.advance;
    const auto v = guard.check(s.ts);
    EXPECT_EQ(v.stale, s.stale);
    EXPECT_NEAR(v.driftMs, s.drift, 1e-6);
  }
}

TEST(MediaStalenessGuard, TimestampWrapIsASmallStep) {
  HandClock clock;
  MediaStalenessGuard guard(700, clock.fn());
  std::uint32_t ts = 0xFFFFFFFFu - 50;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const auto v = guard.check(ts);
    EXPECT_FALSE(v.stale);
    EXPECT_NEAR(v.driftMs, 0, 1e-6);
    clock.now += 20ms;
    ts += 20;  // wraps past zero on the third frame
  }
}

TEST(MediaStalenessGuard, ASenderClockThatJumpsBackStaysStale) {
  HandClock clock;
  MediaStalenessGuard guard(700, clock.fn());
  EXPECT_FALSE(guard.check(50'000).stale);
  for (int i = 1; i <= 5; ++i) {
    clock.now += 20ms;
    SCOPED_TRACE(i);
    EXPECT_TRUE(guard.check(static_cast<std::uint32_t>(i * 20)).stale);
  }
}

}  // namespace
}  // namespace kandro::media

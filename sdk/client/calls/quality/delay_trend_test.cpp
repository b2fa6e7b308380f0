// Delay trend detector: grouping of bursts, steady and ramping traces, send
// clock jumps and out-of-order groups, the threshold's bounds and its spike
// rule, and the slope fit. The points where the verdict first changes on the
// ramps were worked out with a separate model of the filter, not read off
// this code.
#include "sdk/client/calls/quality/delay_trend.h"

#include <gtest/gtest.h>

#include <random>

namespace kandro::client {
namespace {

constexpr double kBase = 1.7e12;  // Unix milliseconds

TEST(DelayDetector, SteadyTraceStaysNormal) {
  DelayDetector d;
  for (uint32_t i = 0; i < 500; ++i) {
    EXPECT_EQ(d.packet(i * 20, kBase + i * 20.0), LinkUsage::Normal) << i;
  }
  // Every unit is a group of its own: the gaps measured are all but the
  // first two units' (the group being collected and the first complete one),
  // capped at 1000.
  EXPECT_EQ(d.deltas(), 498);
  EXPECT_EQ(d.accumulated(), 0);
  EXPECT_EQ(d.points(), DelayDetector::kPoints);
}

TEST(DelayDetector, RampsTurnTheVerdictAfterTwentyPoints) {
  struct Case {
    const char* name;
    double arrivalGap;  // send gap is 20 ms
    LinkUsage after;
    int firstChangedAt;  // deltas when the verdict first changes
  };
  const Case cases[] = {
      // Above the threshold at 35 measurements, and again at 36 with more
      // than 10 ms of send time over it and a trend not falling.
      {"arrival gaps 1 ms longer", 21, LinkUsage::Overuse, 36},
      // Below minus the threshold once is enough.
      {"arrival gaps 1 ms shorter", 19, LinkUsage::Underuse, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DelayDetector d;
    int changedAt = 0;
    for (uint32_t i = 0; i < 300; ++i) {
      const LinkUsage u = d.packet(i * 20, kBase + i * c.arrivalGap);
      if (d.deltas() < c.firstChangedAt) {
        ASSERT_EQ(u, LinkUsage::Normal) << "deltas " << d.deltas();
      } else {
        if (changedAt == 0) changedAt = d.deltas();
        ASSERT_EQ(u, c.after) << "deltas " << d.deltas();
      }
    }
    EXPECT_EQ(changedAt, c.firstChangedAt);
  }
}

TEST(DelayDetector, BurstsFormOneGroup) {
  DelayDetector d;
  // Units 2 ms apart for 300 ms: a group closes when a unit comes 100 ms or
  // more after the group's first, so groups start at 0, 100 and 200 ms.
  for (uint32_t t = 0; t < 300; t += 2) d.packet(t, kBase + t);
  EXPECT_EQ(d.deltas(), 1);
  EXPECT_EQ(d.accumulated(), 0);
  // A pause of more than 5 ms closes the group being collected.
  d.packet(306, kBase + 306);
  EXPECT_EQ(d.deltas(), 2);
  // Send gap 298 - 198, arrival gap 298 - 198 as well.
  EXPECT_EQ(d.accumulated(), 0);
}

TEST(DelayDetector, OutOfOrderGroupsAndClockJumps) {
  // Units 20 ms apart, then one whose PTS is the given jump away from the
  // unit before it; the unit after closes the jumped group.
  struct Case {
    const char* name;
    int64_t ptsJump;
    int wantDeltas;
  };
  const Case cases[] = {
      {"not later: the group is dropped", 0, 3},  {"a little back: dropped", -500, 3},
      {"5000 ms ahead is still a gap", 5000, 4},  {"beyond 5000 ms ahead restarts", 5001, 0},
      {"beyond 1000 ms back restarts", -1001, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DelayDetector d;
    double at = kBase;
    uint32_t pts = 1000000;
    for (int i = 0; i < 4; ++i, at += 20, pts += 20) d.packet(pts, at);
    ASSERT_EQ(d.deltas(), 2);
    // Closes the fourth unit's group (the third gap), then the jumped one.
    const uint32_t jumped = static_cast<uint32_t>(pts - 20 + c.ptsJump);
    d.packet(jumped, at);
    d.packet(jumped + 20, at + 20);
    EXPECT_EQ(d.deltas(), c.wantDeltas);
  }
}

TEST(DelayDetector, ClockJumpKeepsTheVerdict) {
  DelayDetector d;
  uint32_t i = 0;
  for (; i < 60; ++i) d.packet(i * 20, kBase + i * 21.0);
  ASSERT_EQ(d.usage(), LinkUsage::Overuse);
  d.packet(i * 20 + 10'000, kBase + i * 21.0);
  d.packet(i * 20 + 10'020, kBase + i * 21.0 + 20);  // closes the jumped group: restart
  EXPECT_EQ(d.deltas(), 0);
  EXPECT_EQ(d.usage(), LinkUsage::Overuse);
  d.packet(i * 20 + 10'040, kBase + i * 21.0 + 40);
  EXPECT_EQ(d.deltas(), 0);
  // The first measurement after the restart turns the verdict normal.
  d.packet(i * 20 + 10'060, kBase + i * 21.0 + 60);
  EXPECT_EQ(d.deltas(), 1);
  EXPECT_EQ(d.usage(), LinkUsage::Normal);
}

TEST(DelayDetector, ThresholdMovesSlowlyAndIgnoresSpikes) {
  // A flat trace: the threshold starts at 12.5 with the first measurement,
  // first moves with the third (the second has no time since the last
  // update yet) and, with nothing above it, falls to its floor of 6.
  DelayDetector d;
  d.update(20, 20, 0);
  EXPECT_EQ(d.threshold(), 12.5);
  d.update(20, 20, 20);
  EXPECT_EQ(d.threshold(), 12.5);
  d.update(20, 20, 40);
  EXPECT_EQ(d.threshold(), 6);

  struct Case {
    const char* name;
    double trend;  // modified = min(deltas, 60) * 4 * trend = 12 * trend here
    double afterMs;
    double want;
  };
  const Case cases[] = {
      // 6 + 0.0087 * (18 - 6) * 50
      {"above: rises slowly", 1.5, 50, 6 + 0.0087 * 12 * 50},
      // More than 15 above: a spike, not followed.
      {"a spike", 2, 50, 6},
      // 1000 ms later moves as if 100 ms had passed.
      {"long after: at most 100 ms", 1.5, 1000, 6 + 0.0087 * 12 * 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DelayDetector e = d;
    e.detect(c.trend, 20, 40 + c.afterMs);
    EXPECT_DOUBLE_EQ(e.threshold(), c.want);
  }

  // Whatever the trace, the threshold stays within 6 to 600.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> trend(-200, 200), gap(1, 400);
  DelayDetector r;
  r.update(20, 20, 0);
  double at = 0;
  for (int i = 0; i < 5000; ++i) {
    at += gap(rng);
    r.update(20 + trend(rng), 20, at);
    ASSERT_GE(r.threshold(), 6);
    ASSERT_LE(r.threshold(), 600);
  }
}

TEST(DelayDetector, FitSlope) {
  EXPECT_DOUBLE_EQ(*fitSlope({{0, 1}, {1, 3}, {2, 5}}), 2);
  EXPECT_DOUBLE_EQ(*fitSlope({{0, 0}, {10, 1}, {20, 0}, {30, 1}}), 0.02);
  EXPECT_FALSE(fitSlope({{5, 1}, {5, 9}}));
  EXPECT_FALSE(fitSlope({}));
}

}  // namespace
}  // namespace kandro::client

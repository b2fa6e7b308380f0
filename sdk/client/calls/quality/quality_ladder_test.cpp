// The quality ladder: the starting step under a ceiling, falls (one or
// several steps, the ceiling step following), rises after 3 s only within
// the ceiling step, the ceiling's climb back after 180 s of calm, the step
// down for a frame too large to send, the "video size" line, and the two
// table functions.
#include "sdk/client/calls/quality/quality_ladder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "sdk/client/core/capture_logger_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using concurrency::TimePoint;

const TimePoint t0 = TimePoint() + 1h;

LadderInputs calm(double target, TimePoint now) { return {target, false, false, false, now}; }

TEST(QualityLadder, StartsAtTheStepTheTargetAffordsUnderTheCeiling) {
  struct Case {
    const char* name;
    int ceiling;
    double target;
    int best, step;
  };
  const std::array cases{
      // 0.85 x 450,000 <= 400,000 < 0.85 x 700,000.
      Case{"ceiling 2,000,000, start 400,000", 2'000'000, 400'000, 0, 2},
      Case{"ceiling under every step", 100'000, 100'000, 4, 4},
      Case{"ceiling 700,000 caps the start", 700'000, 1'100'000, 1, 1},
      Case{"target below every step", 2'000'000, 60'000, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Quality q = startQuality(c.ceiling, c.target, t0);
    EXPECT_EQ(q.best, c.best);
    EXPECT_EQ(q.cap, c.best);
    EXPECT_EQ(q.step, c.step);
    EXPECT_EQ(q.lowest, c.step);
    EXPECT_EQ(q.changedAt, t0);
    EXPECT_EQ(q.downs + q.ups + q.capRaises, 0u);
  }
}

TEST(QualityLadder, FallsAtOnceAndTheCeilingStepFollows) {
  struct Case {
    const char* name;
    double target;
    int step;
    bool falls;
  };
  const std::array cases{
      Case{"just above 0.6 x 450,000 stays", 270'000, 2, false},
      Case{"just below falls one step", 269'000, 3, true},
      Case{"140,000 falls straight to the last step", 140'000, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Quality q = startQuality(2'000'000, 400'000, t0);
    ASSERT_EQ(q.step, 2);
    const auto change = fitQuality(q, calm(c.target, t0 + 10ms));
    EXPECT_EQ(q.step, c.step);
    EXPECT_EQ(q.lowest, c.step);
    EXPECT_EQ(change.has_value(), c.falls);
    if (c.falls) {
      EXPECT_EQ(change->from, 2);
      EXPECT_EQ(change->why, "the link carries less");
      EXPECT_EQ(q.cap, c.step);
      EXPECT_EQ(q.downs, 1u);
      EXPECT_EQ(q.changedAt, t0 + 10ms);
    } else {
      EXPECT_EQ(q.cap, 0);
    }
  }
}

TEST(QualityLadder, RisesOnlyAfterThreeSecondsWithinTheCeilingStep) {
  struct Case {
    const char* name;
    int ceiling;
    concurrency::Duration after;
    bool over;
    int step;
  };
  const std::array cases{
      Case{"2 s after the change", 2'000'000, 2s, false, 2},
      Case{"3 s after the change", 2'000'000, 3s, false, 1},
      Case{"3 s, but overuse", 2'000'000, 3s, true, 2},
      Case{"3 s, but the ceiling allows step 2 at most", 450'000, 3s, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Quality q = startQuality(c.ceiling, 400'000, t0);
    ASSERT_EQ(q.step, 2);
    // 0.85 x 700,000 = 595,000 <= 600,000 < 0.85 x 1,200,000.
    const auto change = fitQuality(q, {600'000, c.over, false, false, t0 + c.after});
    EXPECT_EQ(q.step, c.step);
    EXPECT_EQ(q.ups, c.step == 1 ? 1u : 0u);
    if (c.step == 1) {
      ASSERT_TRUE(change);
      EXPECT_EQ(change->why, "the link carries more");
      EXPECT_EQ(q.lowest, 2);  // the lowest size reached stays
    } else {
      EXPECT_FALSE(change);
    }
  }
  // Several steps at once when the target allows.
  Quality q = startQuality(2'000'000, 60'000, t0);
  ASSERT_EQ(q.step, 4);
  fitQuality(q, calm(1'100'000, t0 + 3s));
  EXPECT_EQ(q.step, 0);
  EXPECT_EQ(q.ups, 1u);
}

TEST(QualityLadder, TheCeilingStepClimbsBackAfter180CalmSeconds) {
  Quality q = startQuality(2'000'000, 400'000, t0);
  fitQuality(q, calm(250'000, t0));  // falls to step 3
  ASSERT_EQ(q.step, 3);
  ASSERT_EQ(q.cap, 3);

  TimePoint now = t0;
  auto fit = [&](double target, concurrency::Duration later, bool over = false) {
    now += later;
    return fitQuality(q, {target, over, false, false, now});
  };
  fit(260'000, 1s);  // calm at the ceiling step's full rate: the calm begins
  ASSERT_TRUE(q.steadySince);
  fit(260'000, 179s);
  EXPECT_EQ(q.cap, 3);
  // Overuse breaks the calm; it starts again afterwards.
  fit(260'000, 1s, true);
  EXPECT_FALSE(q.steadySince);
  fit(260'000, 1s);
  fit(260'000, 179s);
  EXPECT_EQ(q.cap, 3);
  fit(260'000, 1s);
  EXPECT_EQ(q.cap, 2);
  EXPECT_EQ(q.capRaises, 1u);
  EXPECT_EQ(q.step, 3) << "the rise waits for 0.85 x 450,000";

  fit(382'000, 1s);
  EXPECT_EQ(q.step, 3);
  fit(382'500, 1s);
  EXPECT_EQ(q.step, 2);
  EXPECT_EQ(q.ups, 1u);
}

TEST(QualityLadder, AFrameTooLargeStepsDownAtOnce) {
  Quality q = startQuality(2'000'000, 400'000, t0);
  fitQuality(q, calm(600'000, t0 + 3s));
  ASSERT_EQ(q.step, 1);
  const auto change = stepDownForLargeFrame(q, 600'000, t0 + 3s + 1ms);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->why, "a frame was too large to send");
  EXPECT_EQ(q.step, 2);
  EXPECT_EQ(q.cap, 2);
  EXPECT_EQ(q.downs, 1u);
  EXPECT_EQ(q.lowest, 2);

  Quality last = startQuality(100'000, 100'000, t0);
  ASSERT_EQ(last.step, 4);
  const Quality before = last;
  EXPECT_FALSE(stepDownForLargeFrame(last, 100'000, t0 + 1s));
  EXPECT_EQ(last, before);
  EXPECT_FALSE(stepDownForLargeFrame(q, 0, t0 + 1s)) << "no target, no regulation";
}

TEST(QualityLadder, NothingMovesWithoutATarget) {
  Quality q = startQuality(2'000'000, 400'000, t0);
  const Quality before = q;
  EXPECT_FALSE(fitQuality(q, calm(0, t0 + 10s)));
  EXPECT_EQ(q, before);
}

TEST(QualityLadder, TheLogLineNamesSizesCeilingAndReason) {
  testsupport::CaptureLogger log;
  Quality q = startQuality(2'000'000, 400'000, t0);
  logStepChange(log, q, 400'000.7, {-1, "the call begins"});
  const auto change = fitQuality(q, calm(269'000, t0));
  ASSERT_TRUE(change);
  logStepChange(log, q, 269'000, *change);

  const auto lines = log.find("video size");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, logger::Level::Info);
  struct Want {
    const char* key;
    std::string first, second;
  };
  const std::array wants{
      Want{"width", "640", "480"},
      Want{"height", "480", "360"},
      Want{"target_bps", "400000", "269000"},
      Want{"ceiling_width", "1280", "480"},
      Want{"ceiling_height", "720", "360"},
      Want{"why", "the call begins", "the link carries less"},
      Want{"from_width", "<absent>", "640"},
      Want{"from_height", "<absent>", "480"},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.key);
    EXPECT_EQ(lines[0].field(w.key), w.first);
    EXPECT_EQ(lines[1].field(w.key), w.second);
  }
}

TEST(QualityLadder, TableFunctions) {
  struct Ceiling {
    int w, h, want;
  };
  for (const auto& c : std::array<Ceiling, 5>{{{1920, 1080, 2'000'000},
                                               {1280, 720, 2'000'000},
                                               {960, 540, 700'000},
                                               {800, 600, 450'000},
                                               {320, 240, 120'000}}}) {
    EXPECT_EQ(VideoQualityCeilingBps(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
  EXPECT_EQ(VideoQualityStepSize(4), std::make_pair(352, 288));
  EXPECT_EQ(VideoQualityStepSize(5), std::make_pair(0, 0));
  EXPECT_EQ(VideoQualityStepSize(-1), std::make_pair(0, 0));
}

}  // namespace
}  // namespace kandro::client

// The model's one-shot work on the manual clock: each work runs once when it
// is due, may schedule more from inside, and none runs once the timers went.
#include "app/calls/one_shot_timers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state/manual_clock.h"

namespace kandro::calls {
namespace {

TEST(OneShotTimersTest, EachWorkRunsOnceWhenDueAndMayScheduleMore) {
  state::testing::ManualClock clock(store::dateFromSeconds(1000));
  OneShotTimers timers(clock);
  std::vector<std::string> ran;
  timers.after(2.0, [&] { ran.push_back("b"); });
  timers.after(1.0, [&] {
    ran.push_back("a");
    timers.after(0.5, [&] { ran.push_back("a+0.5"); });
  });
  clock.advance(1.4);
  EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
  clock.advance(10);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "a+0.5", "b"}));
  EXPECT_EQ(clock.pendingTimers(), 0u) << "the handles of done work are let go";
}

TEST(OneShotTimersTest, PendingWorkGoesWithTheTimers) {
  state::testing::ManualClock clock(store::dateFromSeconds(1000));
  int ran = 0;
  auto timers = std::make_unique<OneShotTimers>(clock);
  timers->after(1.0, [&] { ++ran; });
  timers->after(5.0, [&] { ++ran; });
  clock.advance(2);
  ASSERT_EQ(ran, 1);
  timers.reset();
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(10);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace kandro::calls

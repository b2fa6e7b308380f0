#include "sdk/client/session/awake_wait.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

TEST(AwakeWait, GrantsWholeStepsRoundedUp) {
  struct Case {
    const char* name;
    concurrency::Duration d;
    int64_t ticks;
  };
  const std::array<Case, 5> cases{{
      {"10 s", 10s, 10},
      {"10.5 s", 10500ms, 11},
      {"one nanosecond", 1ns, 1},
      {"zero", 0s, 1},
      {"negative", -5s, 1},
  }};
  concurrency::ManualClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwakeWait w = newAwakeWait(c.d, clock);
    EXPECT_EQ(w.total(), c.ticks);
    EXPECT_EQ(w.left(), c.ticks);
  }
}

TEST(AwakeWait, TimeAsleepDoesNotUseTheWaitUp) {
  concurrency::ManualClock clock;
  AwakeWait w = newAwakeWait(3s, clock);
  // Nothing is due before the first step.
  EXPECT_EQ(concurrency::trySelect({w.tick()}), -1);
  clock.advance(1s);
  ASSERT_EQ(concurrency::trySelect({w.tick()}), 0);
  EXPECT_FALSE(w.onTick());
  EXPECT_EQ(w.left(), 2);

  // A long gap (a suspended process) yields one pending tick, not twenty.
  clock.advance(20s);
  ASSERT_EQ(concurrency::trySelect({w.tick()}), 0);
  EXPECT_FALSE(w.onTick());
  EXPECT_EQ(w.left(), 1);
  EXPECT_EQ(concurrency::trySelect({w.tick()}), -1);

  clock.advance(1s);
  ASSERT_EQ(concurrency::trySelect({w.tick()}), 0);
  EXPECT_TRUE(w.onTick());
  EXPECT_EQ(w.left(), 0);
}

TEST(AwakeWait, StoppedWaitNeverTicks) {
  concurrency::ManualClock clock;
  AwakeWait w = newAwakeWait(2s, clock);
  w.Stop();
  clock.advance(5s);
  EXPECT_EQ(concurrency::trySelect({w.tick()}), -1);
}

}  // namespace
}  // namespace kandro::client

#include "internal/concurrency/signal.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kandro::concurrency {
namespace {

TEST(Signal, ReleasesOnceAndWakesEveryWaiter) {
  Signal s;
  ManualClock clock;
  std::vector<std::thread> waiters;
  std::atomic<int> woken{0};
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, s] {
      if (s.waitUntil(clock.deadlineAfter(std::chrono::hours(1)), clock)) ++woken;
    });
  }
  ASSERT_TRUE(clock.waitForSleepers(4));
  EXPECT_TRUE(s.release());
  EXPECT_FALSE(s.release());
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 4);
  EXPECT_TRUE(s.released());
  s.wait();  // returns at once
}

TEST(Signal, WaitTimesOutOnItsDeadline) {
  Signal s;
  ManualClock clock;
  bool result = true;
  std::thread t([&] { result = s.waitUntil(clock.deadlineAfter(std::chrono::seconds(1)), clock); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advance(std::chrono::seconds(1));
  t.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(s.released());
}

TEST(Signal, CopiesShareOneState) {
  Signal a;
  Signal b = a;
  Signal c;
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(b.release());
  EXPECT_TRUE(a.released());
  EXPECT_FALSE(c.released());
}

}  // namespace
}  // namespace kandro::concurrency

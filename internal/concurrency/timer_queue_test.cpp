#include "internal/concurrency/timer_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace kandro::concurrency {
namespace {

using std::chrono::seconds;

TEST(TimerQueue, RunsInDeadlineOrderWhenTimeComes) {
  ManualClock clock;
  TimerQueue q(clock);
  std::mutex mu;
  std::vector<int> ran;
  std::promise<void> last;
  auto note = [&](int n) {
    std::lock_guard lk(mu);
    ran.push_back(n);
  };
  q.schedule(seconds(3), [&] {
    note(3);
    last.set_value();
  });
  q.schedule(seconds(1), [&] { note(1); });
  q.schedule(seconds(2), [&] { note(2); });
  q.schedule(seconds(2), [&] { note(22); });  // same deadline: scheduling order

  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
  {
    std::lock_guard lk(mu);
    EXPECT_TRUE(ran.empty());
  }
  clock.advance(seconds(3));
  ASSERT_EQ(last.get_future().wait_for(seconds(10)), std::future_status::ready);
  std::lock_guard lk(mu);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 22, 3}));
}

TEST(TimerQueue, CancelAndStopForgetPendingTimers) {
  ManualClock clock;
  TimerQueue q(clock);
  std::atomic<int> ran{0};
  auto a = q.schedule(seconds(1), [&] { ++ran; });
  q.schedule(seconds(5), [&] { ++ran; });
  EXPECT_TRUE(q.cancel(a));
  EXPECT_FALSE(q.cancel(a));
  EXPECT_EQ(q.pending(), 1u);
  q.stop();
  q.stop();
  clock.advance(seconds(10));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(q.schedule(seconds(1), [&] { ++ran; }), 0u);
}

TEST(TimerQueue, CallbackMaySchedule) {
  TimerQueue q;
  std::promise<void> second;
  q.schedule(std::chrono::milliseconds(0),
             [&] { q.schedule(std::chrono::milliseconds(0), [&] { second.set_value(); }); });
  ASSERT_EQ(second.get_future().wait_for(seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace kandro::concurrency

#include "internal/concurrency/select.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"

namespace kandro::concurrency {
namespace {

TEST(Select, TrySelectReportsNothingReady) {
  BoundedQueue<int> a(1), b(1);
  std::optional<int> x, y;
  EXPECT_EQ(trySelect({a.recv(x), b.recv(y)}), -1);
  ASSERT_TRUE(b.tryPush(5));
  EXPECT_EQ(trySelect({a.recv(x), b.recv(y)}), 1);
  EXPECT_EQ(y, 5);
  EXPECT_FALSE(x.has_value());
}

// With both queues always ready, each must be picked about half of the time.
// 20,000 draws put 45%..55% at more than 14 standard deviations from a fair
// coin, so this never fails by chance, yet a fixed order fails at once.
TEST(Select, PicksUniformlyAmongReadyCases) {
  BoundedQueue<int> a(1), b(1);
  int picks[2] = {0, 0};
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    (void)a.tryPush(1);
    (void)b.tryPush(2);
    std::optional<int> x, y;
    int k = select({a.recv(x), b.recv(y)});
    ASSERT_GE(k, 0);
    ++picks[k];
  }
  EXPECT_GT(picks[0], kDraws * 45 / 100);
  EXPECT_GT(picks[1], kDraws * 45 / 100);
}

TEST(Select, SendCaseMovesValueWhenThereIsRoom) {
  BoundedQueue<std::unique_ptr<int>> q(1);
  auto v = std::make_unique<int>(3);
  EXPECT_EQ(trySelect({q.send(v)}), 0);
  EXPECT_EQ(v, nullptr);
  auto w = std::make_unique<int>(4);
  EXPECT_EQ(trySelect({q.send(w)}), -1);
  EXPECT_NE(w, nullptr);
}

TEST(Select, RecvOnClosedDrainedQueueCompletesEmpty) {
  BoundedQueue<int> q(1);
  std::optional<int> out;
  std::thread closer([&] { q.close(); });
  EXPECT_EQ(select({q.recv(out)}), 0);
  closer.join();
  EXPECT_FALSE(out.has_value());
}

TEST(Select, DeadlineCaseOnManualClock) {
  ManualClock clock;
  BoundedQueue<int> q(1);
  std::optional<int> out;
  int picked = -1;
  std::thread waiter([&] {
    picked =
        select({q.recv(out), after(clock, clock.deadlineAfter(std::chrono::seconds(2)))}, clock);
  });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(clock.waitForSleepers(1));  // woken only when the deadline comes
  clock.advance(std::chrono::seconds(1));
  waiter.join();
  EXPECT_EQ(picked, 1);
}

// A value pushed while the consumer goes to sleep must never be missed: run
// the handoff many times with a thread on each side.
TEST(Select, NoLostWakeups) {
  BoundedQueue<int> a(1), b(1);
  Signal stop;
  constexpr int kRounds = 2000;
  std::thread producer([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE((i % 2 ? a : b).push(i, Context::background()).ok());
    }
  });
  int got = 0;
  while (got < kRounds) {
    std::optional<int> x, y;
    int k = select({a.recv(x), b.recv(y), onSignal(stop)});
    ASSERT_NE(k, 2);
    ++got;
  }
  producer.join();
}

}  // namespace
}  // namespace kandro::concurrency

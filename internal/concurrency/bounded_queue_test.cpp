#include "internal/concurrency/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kandro::concurrency {
namespace {

TEST(BoundedQueue, FifoAcrossWrapAroundAndOfferWhenFull) {
  BoundedQueue<int> q(3);
  for (int round = 0; round < 4; ++round) {
    EXPECT_TRUE(q.tryPush(round * 10 + 1));
    EXPECT_TRUE(q.tryPush(round * 10 + 2));
    EXPECT_TRUE(q.tryPush(round * 10 + 3));
    EXPECT_FALSE(q.tryPush(99));
    EXPECT_EQ(q.size(), 3u);
    EXPECT_EQ(q.tryPop(), round * 10 + 1);
    EXPECT_EQ(q.tryPop(), round * 10 + 2);
    EXPECT_EQ(q.tryPop(), round * 10 + 3);
    EXPECT_EQ(q.tryPop(), std::nullopt);
  }
}

TEST(BoundedQueue, RefusedOfferLeavesTheValueWithTheCaller) {
  BoundedQueue<std::unique_ptr<int>> q(1);
  ASSERT_TRUE(q.tryPush(std::make_unique<int>(1)));
  auto v = std::make_unique<int>(2);
  EXPECT_FALSE(q.tryPush(v));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, 2);
}

TEST(BoundedQueue, PushDropOldestReturnsTheDroppedEntryAndTheDepth) {
  BoundedQueue<int> q(2);
  size_t depth = 0;
  EXPECT_EQ(q.pushDropOldest(1, &depth), std::nullopt);
  EXPECT_EQ(depth, 1u);
  EXPECT_EQ(q.pushDropOldest(2, &depth), std::nullopt);
  EXPECT_EQ(depth, 2u);
  EXPECT_EQ(q.pushDropOldest(3, &depth), 1);
  EXPECT_EQ(depth, 2u);
  EXPECT_EQ(q.drain(), (std::vector<int>{2, 3}));
}

TEST(BoundedQueue, CloseRefusesPushesAndLetsConsumersDrain) {
  BoundedQueue<int> q(4);
  ASSERT_TRUE(q.tryPush(7));
  q.close();
  EXPECT_FALSE(q.tryPush(8));
  EXPECT_EQ(q.pushDropOldest(9), 9);
  EXPECT_TRUE(errors::is(q.push(10, Context::background()), errors::ErrClosed));

  auto first = q.pop(Context::background());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, 7);
  auto second = q.pop(Context::background());
  EXPECT_TRUE(errors::is(second.error(), errors::ErrClosed));
}

TEST(BoundedQueue, CloseWakesBlockedProducerAndConsumer) {
  BoundedQueue<int> full(1);
  ASSERT_TRUE(full.tryPush(1));
  BoundedQueue<int> empty(1);
  // A far deadline on a manual clock lets the test see both threads asleep.
  ManualClock clock;
  auto [ctx, cancel] = Context::withTimeout(Context::background(), std::chrono::hours(1), clock);

  std::atomic<int> ended{0};
  Status pushed;
  Error popped;
  std::thread producer([&] {
    pushed = full.push(2, ctx);
    ++ended;
  });
  std::thread consumer([&] {
    popped = empty.pop(ctx).error();
    ++ended;
  });
  ASSERT_TRUE(clock.waitForSleepers(2));
  EXPECT_EQ(ended, 0);
  full.close();
  empty.close();
  producer.join();
  consumer.join();
  cancel();
  EXPECT_EQ(ended, 2);
  EXPECT_TRUE(errors::is(pushed, errors::ErrClosed));
  EXPECT_TRUE(errors::is(popped, errors::ErrClosed));
}

TEST(BoundedQueue, BlockingPushWaitsForRoom) {
  BoundedQueue<int> q(1);
  ASSERT_TRUE(q.tryPush(1));
  std::thread producer([&] { EXPECT_TRUE(q.push(2, Context::background()).ok()); });
  auto a = q.pop(Context::background());
  auto b = q.pop(Context::background());
  producer.join();
  EXPECT_EQ(*a, 1);
  EXPECT_EQ(*b, 2);
}

TEST(BoundedQueue, WaitsEndWithTheContext) {
  ManualClock clock;
  BoundedQueue<int> q(1);

  auto [cancelled, cancel] = Context::withCancel(Context::background());
  cancel();
  EXPECT_TRUE(errors::is(q.pop(cancelled).error(), errors::ErrCanceled));

  auto [timed, stop] = Context::withTimeout(Context::background(), std::chrono::seconds(5), clock);
  Error err;
  std::thread consumer([&, ctx = timed] { err = q.pop(ctx).error(); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advance(std::chrono::seconds(4));
  EXPECT_EQ(clock.sleepers(), 1u);  // not yet
  clock.advance(std::chrono::seconds(1));
  consumer.join();
  stop();
  EXPECT_TRUE(errors::is(err, errors::ErrDeadlineExceeded));
}

// Many producers and consumers over a small queue: every item arrives exactly
// once, whatever the interleaving. Run under ThreadSanitizer too.
TEST(BoundedQueue, ManyProducersAndConsumersLoseNothing) {
  constexpr int kProducers = 4, kConsumers = 3, kPerProducer = 5000;
  BoundedQueue<int> q(8);
  std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        ASSERT_TRUE(q.push(p * kPerProducer + i, Context::background()).ok());
      }
    });
  }
  std::atomic<int> received{0};
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      for (;;) {
        auto v = q.pop(Context::background());
        if (!v.ok()) return;  // closed and drained
        seen[*v].fetch_add(1);
        ++received;
      }
    });
  }
  for (int p = 0; p < kProducers; ++p) threads[p].join();
  q.close();
  for (size_t i = kProducers; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(received, kProducers * kPerProducer);
  for (auto& s : seen) ASSERT_EQ(s.load(), 1);
}

}  // namespace
}  // namespace kandro::concurrency

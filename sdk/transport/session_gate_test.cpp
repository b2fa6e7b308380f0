#include "sdk/transport/session_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kandro::transport {
namespace {

using concurrency::Context;
using concurrency::ManualClock;
using Wait = SessionGate::WaitResult;

TEST(SessionGate, OpenTwiceReleasesOnceAndStaysOpen) {
  SessionGate g;
  concurrency::Signal before = g.opened();
  g.open();
  g.open();
  EXPECT_TRUE(g.isOpen());
  EXPECT_TRUE(before.released());
  EXPECT_EQ(g.opened(), before);
}

TEST(SessionGate, CloseOnClosedGateKeepsTheSignal) {
  SessionGate g;
  concurrency::Signal taken = g.opened();
  g.close();
  g.close();
  EXPECT_EQ(g.opened(), taken);
  g.open();
  EXPECT_TRUE(taken.released());

  g.close();  // an open gate gets a fresh, unreleased signal
  EXPECT_FALSE(g.opened().released());
  EXPECT_FALSE(g.opened() == taken);
}

TEST(SessionGate, SendersWaitUntilOpen) {
  SessionGate g;
  ManualClock clock;
  std::vector<std::thread> senders;
  std::atomic<int> opened{0};
  for (int i = 0; i < 5; ++i) {
    senders.emplace_back([&] {
      if (g.waitOpen(Context::background(), clock.deadlineAfter(std::chrono::seconds(5)), clock) ==
          Wait::Open)
        ++opened;
    });
  }
  ASSERT_TRUE(clock.waitForSleepers(5));
  EXPECT_EQ(opened, 0);
  g.open();
  for (auto& t : senders) t.join();
  EXPECT_EQ(opened, 5);
}

TEST(SessionGate, DeadlineAndCancellationEndTheWait) {
  SessionGate g;
  ManualClock clock;
  Wait result = Wait::Open;
  std::thread t([&] {
    result = g.waitOpen(Context::background(), clock.deadlineAfter(std::chrono::seconds(5)), clock);
  });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advance(std::chrono::seconds(5));
  t.join();
  EXPECT_EQ(result, Wait::DeadlineReached);

  auto [ctx, cancel] = Context::withCancel(Context::background());
  cancel();
  EXPECT_EQ(g.waitOpen(ctx, concurrency::kNoDeadline, clock), Wait::Cancelled);
}

// A sender holding an already released signal must not send through a gate
// that closed again: it re-reads the flag and waits on the fresh signal.
TEST(SessionGate, StaleReleasedSignalDoesNotLetSendersThrough) {
  SessionGate g;
  ManualClock clock;
  g.open();
  concurrency::Signal stale = g.opened();
  g.close();
  ASSERT_TRUE(stale.released());

  std::atomic<bool> done{false};
  Wait result = Wait::DeadlineReached;
  std::thread t([&] {
    result = g.waitOpen(Context::background(), clock.deadlineAfter(std::chrono::hours(1)), clock);
    done = true;
  });
  ASSERT_TRUE(clock.waitForSleepers(1));
  EXPECT_FALSE(done);
  g.open();
  t.join();
  EXPECT_EQ(result, Wait::Open);
}

// Open and close race with many senders: a sender only ever reports Open when it
// saw the flag set, and nobody is left blocked after the final open.
TEST(SessionGate, ConcurrentOpenCloseAndSenders) {
  SessionGate g;
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    for (int i = 0; i < 2000; ++i) {
      g.open();
      g.close();
    }
    g.open();
    stop = true;
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; ++s) {
    senders.emplace_back([&] {
      while (!stop) {
        EXPECT_EQ(g.waitOpen(Context::background(), concurrency::kNoDeadline), Wait::Open);
      }
    });
  }
  flipper.join();
  for (auto& t : senders) t.join();
  EXPECT_TRUE(g.isOpen());
}

}  // namespace
}  // namespace kandro::transport

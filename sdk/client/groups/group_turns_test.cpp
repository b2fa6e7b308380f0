// The query turn on a hand-driven clock: one query out at a time in arrival
// order, busy resends 50 ms apart up to five, the 60 s turn limit, queued
// queries that fail to send skipped, and nothing queued surviving a drop.
#include "sdk/client/groups/group_turns.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

#include "internal/concurrency/task_group.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

struct Rig {
  concurrency::ManualClock clock;
  concurrency::TimerQueue timers{clock};
  concurrency::TaskGroup tasks;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> sent;  // payloads in send order
  std::deque<bool> failures;      // the next sends' outcomes (true: fails)
  GroupTurns turns{GroupTurnsEnv{[this](const std::vector<uint8_t>& p) -> Status {
                                   std::lock_guard lk(mu);
                                   bool fail = !failures.empty() && failures.front();
                                   if (!failures.empty()) failures.pop_front();
                                   if (fail) return errors::make("send channel full");
                                   sent.emplace_back(p.begin(), p.end());
                                   cv.notify_all();
                                   return okStatus();
                                 },
                                 timers,
                                 [this](std::string name, std::function<void()> work) {
                                   return tasks.spawn(std::move(name), std::move(work));
                                 }}};

  ~Rig() {
    timers.stop();
    tasks.joinAll();
  }
  static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
  std::vector<std::string> sentNow() {
    std::lock_guard lk(mu);
    return sent;
  }
  bool waitSent(size_t n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, 10s, [&] { return sent.size() >= n; });
  }
};

TEST(GroupTurns, QueriesGoOneAfterAnotherInArrivalOrder) {
  Rig r;
  ASSERT_TRUE(r.turns.submit("q1", Rig::bytes("one")).ok());
  ASSERT_TRUE(r.turns.submit("q2", Rig::bytes("two")).ok());
  ASSERT_TRUE(r.turns.submit("q3", Rig::bytes("three")).ok());
  EXPECT_EQ(r.sentNow(), std::vector<std::string>{"one"});
  EXPECT_TRUE(r.turns.running("q1"));

  r.turns.end("q2");  // not current: changes nothing
  EXPECT_EQ(r.sentNow().size(), 1u);
  r.turns.end("q1");
  EXPECT_EQ(r.sentNow(), (std::vector<std::string>{"one", "two"}));
  r.turns.end("q1");  // a late repeat does not end q2
  EXPECT_TRUE(r.turns.running("q2"));

  // No answer within 60 s ends the turn too.
  ASSERT_TRUE(r.clock.waitForSleepers(1));
  r.clock.advance(60s);
  ASSERT_TRUE(r.waitSent(3));
  EXPECT_EQ(r.sentNow().back(), "three");
}

TEST(GroupTurns, BusyIsResentFiveTimesFiftyMillisecondsApartThenRefused) {
  Rig r;
  ASSERT_TRUE(r.turns.submit("q1", Rig::bytes("one")).ok());
  ASSERT_TRUE(r.turns.submit("q2", Rig::bytes("two")).ok());
  for (size_t resend = 1; resend <= 5; ++resend) {
    ASSERT_TRUE(r.turns.busy("q1"));
    r.clock.advance(49ms);
    EXPECT_EQ(r.sentNow().size(), resend);
    r.clock.advance(1ms);
    ASSERT_TRUE(r.waitSent(resend + 1));
    EXPECT_EQ(r.sentNow().back(), "one");
  }
  EXPECT_FALSE(r.turns.busy("q1"));  // the sixth "busy" is a refusal
  EXPECT_FALSE(r.turns.busy("q2"));  // busy for a query that is not current
  r.turns.end("q1");
  EXPECT_EQ(r.sentNow().back(), "two");
}

TEST(GroupTurns, AQueuedQueryThatCannotBeSentIsSkipped) {
  Rig r;
  ASSERT_TRUE(r.turns.submit("q1", Rig::bytes("one")).ok());
  ASSERT_TRUE(r.turns.submit("q2", Rig::bytes("two")).ok());
  ASSERT_TRUE(r.turns.submit("q3", Rig::bytes("three")).ok());
  r.failures = {true};
  r.turns.end("q1");
  EXPECT_EQ(r.sentNow(), (std::vector<std::string>{"one", "three"}));
  EXPECT_TRUE(r.turns.running("q3"));

  // A query started directly returns its send error and leaves no turn.
  r.turns.end("q3");
  r.failures = {true};
  EXPECT_FALSE(r.turns.submit("q4", Rig::bytes("four")).ok());
  EXPECT_FALSE(r.turns.running("q4"));
}

TEST(GroupTurns, DroppedQueriesAreNeverSent) {
  Rig r;
  ASSERT_TRUE(r.turns.submit("q1", Rig::bytes("one")).ok());
  ASSERT_TRUE(r.turns.submit("q2", Rig::bytes("two")).ok());
  ASSERT_TRUE(r.turns.busy("q1"));
  r.turns.drop();
  r.turns.end("q1");
  r.clock.advance(60s);
  ASSERT_TRUE(r.turns.submit("q3", Rig::bytes("three")).ok());
  EXPECT_EQ(r.sentNow(), (std::vector<std::string>{"one", "three"}));
}

}  // namespace
}  // namespace kandro::client

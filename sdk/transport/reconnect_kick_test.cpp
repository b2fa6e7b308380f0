#include "sdk/transport/reconnect_kick.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kandro::transport {
namespace {

using concurrency::Context;
using concurrency::ManualClock;
using std::chrono::milliseconds;
using std::chrono::seconds;

using Answer = std::pair<bool, bool>;
constexpr Answer kTimerFired{false, true};
constexpr Answer kKicked{true, true};
constexpr Answer kStop{false, false};

TEST(ReconnectKick, PendingKickEndsTheNextWaitAtOnce) {
  ManualClock clock;
  ReconnectKick kick(clock);
  kick.fire();
  EXPECT_EQ(kick.wait(Context::background(), seconds(30)), kKicked);
}

TEST(ReconnectKick, SecondKickWithinOneSecondIsIgnored) {
  ManualClock clock;
  ReconnectKick kick(clock);
  kick.fire();
  EXPECT_EQ(kick.wait(Context::background(), seconds(30)), kKicked);
  clock.advance(milliseconds(999));
  kick.fire();  // ignored: the wait below must run out its timer

  Answer answer;
  std::thread t([&] { answer = kick.wait(Context::background(), seconds(2)); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advance(seconds(2));
  t.join();
  EXPECT_EQ(answer, kTimerFired);

  kick.fire();  // more than a second after the last accepted kick
  EXPECT_EQ(kick.wait(Context::background(), seconds(30)), kKicked);
}

TEST(ReconnectKick, KickWakesAWaitingLoop) {
  ManualClock clock;
  ReconnectKick kick(clock);
  Answer answer;
  std::thread t([&] { answer = kick.wait(Context::background(), seconds(30)); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  kick.fire();
  t.join();
  EXPECT_EQ(answer, kKicked);
}

TEST(ReconnectKick, EndedContextStopsTheLoop) {
  ManualClock clock;
  ReconnectKick kick(clock);
  auto [ctx, cancel] = Context::withCancel(Context::background());
  Answer answer;
  std::thread t([&, c = ctx] { answer = kick.wait(c, seconds(30)); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  cancel();
  t.join();
  EXPECT_EQ(answer, kStop);
}

// Many callers at the same instant: exactly one kick is accepted, and only one
// is pending.
TEST(ReconnectKick, SimultaneousFiresAcceptOne) {
  ManualClock clock;
  ReconnectKick kick(clock);
  std::vector<std::thread> firers;
  for (int i = 0; i < 8; ++i) firers.emplace_back([&] { kick.fire(); });
  for (auto& t : firers) t.join();
  EXPECT_EQ(kick.wait(Context::background(), seconds(30)), kKicked);

  Answer answer;
  std::thread t([&] { answer = kick.wait(Context::background(), seconds(1)); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advance(seconds(1));
  t.join();
  EXPECT_EQ(answer, kTimerFired);
}

}  // namespace
}  // namespace kandro::transport

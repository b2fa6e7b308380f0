// The held direct sends' times: a message held again by a flush counts its
// 45 s from that flush, one that left is forgotten, and nothing is given up
// while a flush runs.
#include "sdk/client/keys/direct_send_hold.h"

#include <gtest/gtest.h>

#include "internal/concurrency/clock.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

frame::MessageHeader to(const std::string& peer, const std::string& id) {
  frame::MessageHeader h;
  h.MessageID = id;
  h.TargetID = peer;
  return h;
}

std::vector<std::string> idsOf(const std::vector<DirectSendHold::GivenUp>& given) {
  std::vector<std::string> ids;
  for (const auto& g : given) ids.push_back(g.messageID);
  return ids;
}

TEST(DirectSendHold, HeldTimesFollowTheFlushAndNothingIsGivenUpDuringOne) {
  concurrency::ManualClock clock;
  DirectSendHold hold(clock);
  const std::vector<uint8_t> body{1};
  ASSERT_TRUE(hold.hold(to("bob", "b1"), body).ok());
  ASSERT_TRUE(hold.hold(to("carol", "c1"), body).ok());
  ASSERT_TRUE(hold.hold(to("bob", "b2"), body).ok());
  EXPECT_TRUE(hold.behind());
  EXPECT_EQ(hold.targets(), (std::vector<std::string>{"bob", "carol"}));

  // At 40 s a flush sends c1 and holds b1 and b2 again; no message is behind
  // the others while it runs, and none is given up (b1 and b2 are 50 s old).
  clock.advance(40s);
  auto taken = hold.takeWaiting();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_FALSE(hold.behind());
  ASSERT_TRUE(hold.hold(taken[0].header, taken[0].body).ok());
  ASSERT_TRUE(hold.hold(taken[2].header, taken[2].body).ok());
  clock.advance(10s);
  EXPECT_TRUE(hold.giveUp().empty());
  // Their 45 s start over when the flush settles.
  EXPECT_EQ(hold.settleFlushed(taken), 2u);
  hold.endFlush();
  EXPECT_TRUE(hold.giveUp().empty());

  // c1 left: held once more 10 s later, it counts from then.
  clock.advance(10s);
  ASSERT_TRUE(hold.hold(to("carol", "c1"), body).ok());
  clock.advance(35s);
  EXPECT_EQ(idsOf(hold.giveUp()), (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(hold.waitingIDs(), std::vector<std::string>{"c1"});
  clock.advance(10s);
  EXPECT_EQ(idsOf(hold.giveUp()), std::vector<std::string>{"c1"});
  EXPECT_TRUE(hold.empty());
}

}  // namespace
}  // namespace kandro::client

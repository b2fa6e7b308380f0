// The call-encryption state of invites: held invites and their identity,
// consent, cancel, noted invites and outgoing records with their bounds.
#include <gtest/gtest.h>

#include <string>

#include "sdk/client/calls/call_crypto.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

std::string invite(const std::string& id, bool e2e) {
  return R"({"call_id":")" + id + R"(","caller_id":"alice","e2e":)" + (e2e ? "true" : "false") +
         "}";
}

TEST(CallInvites, HeldInviteIsKnownByItsIdentity) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  auto first = cc.holdInvite("room");
  auto second = cc.holdInvite("room");
  EXPECT_FALSE(cc.isHeld("room", first));
  EXPECT_FALSE(cc.release("room", first));
  EXPECT_TRUE(cc.isHeld("room", second));

  EXPECT_TRUE(cc.cancelHeld("room"));
  EXPECT_TRUE(second->cancel.released());
  EXPECT_FALSE(first->cancel.released());
  EXPECT_FALSE(cc.cancelHeld("room"));

  auto third = cc.holdInvite("room");
  EXPECT_TRUE(cc.release("room", third));
  EXPECT_FALSE(cc.cancelHeld("room"));
  EXPECT_FALSE(third->cancel.released());
}

TEST(CallInvites, ConsentIsTakenOnceAndOnlyAfterItWasAsked) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  auto inv = cc.holdInvite("room");
  EXPECT_FALSE(cc.takeConsent("room"));
  EXPECT_TRUE(cc.isHeld("room", inv));

  cc.awaitConsent(inv, "bob", "video");
  auto taken = cc.takeConsent("room");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, "bob");
  EXPECT_EQ(taken->second, "video");
  EXPECT_FALSE(cc.takeConsent("room"));
  EXPECT_FALSE(cc.release("room", inv));
}

TEST(CallInvites, NotedInvitesAnswerAndAreTakenOnce) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  EXPECT_EQ(cc.noteInvite(invite("c1", true)), "alice");
  EXPECT_EQ(cc.noteInvite(invite("c2", false)), "");
  EXPECT_EQ(cc.noteInvite("not json"), "");
  EXPECT_EQ(cc.noteInvite(R"({"call_id":"","caller_id":"x","e2e":true})"), "");

  const struct {
    const char* id;
    bool encrypted, known;
  } cases[] = {{"c1", true, true}, {"c2", false, true}, {"never", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    for (int i = 0; i < 2; ++i) {
      auto a = cc.inviteEncrypted(c.id);
      EXPECT_EQ(a.encrypted, c.encrypted);
      EXPECT_EQ(a.known, c.known);
    }
  }
  ASSERT_TRUE(cc.takeInvite("c1"));
  EXPECT_FALSE(cc.takeInvite("c1"));
}

TEST(CallInvites, NotedInvitesAreBoundedByAgeAndCount) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  cc.noteInvite(invite("old", true));
  clock.advance(121s);
  cc.noteInvite(invite("new", true));
  EXPECT_FALSE(cc.inviteEncrypted("old").known);

  for (int i = 0; i < 63; ++i) {
    clock.advance(1ms);
    cc.noteInvite(invite("c" + std::to_string(i), false));
  }
  // 64 noted: an existing id is overwritten without pruning.
  cc.noteInvite(invite("new", false));
  EXPECT_TRUE(cc.inviteEncrypted("new").known);
  EXPECT_TRUE(cc.inviteEncrypted("c0").known);
  // The 65th id removes the earliest noted one ("new" was noted again last).
  cc.noteInvite(invite("c64", false));
  EXPECT_FALSE(cc.inviteEncrypted("c0").known);
  EXPECT_TRUE(cc.inviteEncrypted("new").known);
  EXPECT_TRUE(cc.inviteEncrypted("c1").known);
  EXPECT_TRUE(cc.inviteEncrypted("c64").known);
}

TEST(CallInvites, OutgoingRecordIsTakenOnce) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  cc.noteOutgoing("room", "bob", true);
  auto o = cc.takeOutgoing("room");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->peer, "bob");
  EXPECT_TRUE(o->e2e);
  EXPECT_FALSE(cc.takeOutgoing("room"));
}

}  // namespace
}  // namespace kandro::client

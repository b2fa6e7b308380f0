// The call keys kept by the call-encryption state: beginning, devices sealed
// to, adoption, early keys and their bounds, and the bound on calls.
#include <gtest/gtest.h>

#include "sdk/client/calls/call_crypto.h"
#include "sdk/client/calls/call_crypto_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

CallKeyDevice device(uint8_t id, uint8_t kem) { return {e2ee::Bytes{id}, e2ee::Bytes{kem, kem}}; }

TEST(CallKeysState, DevicesAreClaimedOnceAndANewKEMKeyCountsAsNew) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  EXPECT_TRUE(cc.claimDevices("c", {device(1, 1)}).empty());  // unknown call
  ASSERT_TRUE(cc.begin("c", "bob", 7).ok());
  EXPECT_EQ(cc.claimDevices("c", {device(1, 1), device(2, 2), device(3, 3)}).size(), 3u);
  auto later = cc.claimDevices("c", {device(1, 1), device(2, 9), device(3, 3), device(4, 4)});
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].kem, device(2, 9).kem);
  EXPECT_EQ(later[1].id, device(4, 4).id);
  // A device whose packet did not go out is given back and claimed again.
  cc.unclaimDevices("c", {device(4, 4)});
  EXPECT_EQ(cc.claimDevices("c", {device(4, 4)}).size(), 1u);
}

TEST(CallKeysState, BeginningAgainStartsAfresh) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  auto first = cc.begin("c", "bob", 7);
  ASSERT_TRUE(first.ok());
  PeerCallKey peer("c", 99);
  EXPECT_EQ(cc.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  EXPECT_EQ(cc.securityOf("c"), "encrypted");

  auto second = cc.begin("c", "bob", 8);
  ASSERT_TRUE(second.ok());
  EXPECT_NE(first->key, second->key);
  EXPECT_EQ(cc.securityOf("c"), "pending");
  EXPECT_FALSE(cc.keyedBy("c", "bob"));
  EXPECT_TRUE(cc.sealing(7));  // the first own stream ended
  EXPECT_EQ(cc.ownKey("c")->ownWire, 8u);
  // Own stream 7 begins again: it is no longer marked as ended.
  ASSERT_TRUE(cc.begin("d", "carol", 7).ok());
  auto sealed = cc.seal(7, false, e2ee::kAudioFrameType, 1, 1, std::vector<uint8_t>(10));
  ASSERT_TRUE(sealed.ok());
  EXPECT_TRUE(sealed->sealed);
}

TEST(CallKeysState, TheSixtyFifthCallDropsTheEarliest) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  for (uint32_t i = 0; i < 65; ++i) {
    clock.advance(1ms);
    ASSERT_TRUE(cc.begin("c" + std::to_string(i), "bob", 100 + i).ok());
  }
  EXPECT_FALSE(cc.has("c0"));
  EXPECT_TRUE(cc.has("c1"));
  EXPECT_TRUE(cc.has("c64"));
  EXPECT_EQ(cc.securities().size(), 64u);
}

TEST(CallKeysState, KeysFromAnotherThanTheCallsPeerAreNotAdopted) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  ASSERT_TRUE(cc.begin("c", "bob", 7).ok());
  PeerCallKey mallory("c", 66);
  EXPECT_EQ(cc.takeKey("mallory", mallory.packet, mallory.key), CallKeyTaken::OtherPeer);
  EXPECT_EQ(cc.security(), "pending");
  EXPECT_EQ(cc.callsWith("bob"), std::vector<std::string>{"c"});
}

TEST(CallKeysState, EarlyKeys) {
  struct Case {
    const char* name;
    const char* sender;
    concurrency::Duration wait;
    const char* security;
  };
  const Case cases[] = {
      {"same peer", "bob", 0s, "encrypted"},
      {"another peer", "mallory", 0s, "pending"},
      {"61 s old when another arrives", "bob", 61s, "pending"},
      {"59 s old when another arrives", "bob", 59s, "encrypted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    concurrency::ManualClock clock;
    CallCrypto cc(clock);
    PeerCallKey peer("c", 99);
    size_t kept = 9;
    EXPECT_EQ(cc.takeKey(c.sender, peer.packet, peer.key, &kept), CallKeyTaken::KeptEarly);
    EXPECT_EQ(kept, 0u);
    clock.advance(c.wait);
    PeerCallKey other("other", 5);
    EXPECT_EQ(cc.takeKey("dave", other.packet, other.key), CallKeyTaken::KeptEarly);
    auto begun = cc.begin("c", "bob", 7);
    ASSERT_TRUE(begun.ok());
    EXPECT_EQ(begun->earlyTaken, std::string(c.security) == "encrypted");
    EXPECT_EQ(cc.security(), c.security);
  }
}

TEST(CallKeysState, EarlyKeysAreBoundedToSixtyFour) {
  concurrency::ManualClock clock;
  CallCrypto cc(clock);
  for (int i = 0; i < 65; ++i) {
    clock.advance(1ms);
    PeerCallKey k("c" + std::to_string(i), 10);
    (void)cc.takeKey("bob", k.packet, k.key);
  }
  ASSERT_TRUE(cc.begin("c0", "bob", 1).ok());
  EXPECT_EQ(cc.security(), "pending");
  ASSERT_TRUE(cc.begin("c1", "bob", 2).ok());
  EXPECT_EQ(cc.security(), "encrypted");
}

}  // namespace
}  // namespace kandro::client

#include "pkg/e2ee/call_key_packet.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/packet_test_util.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::failsWith;
using testing::makeDevice;
using testing::TestDevice;

const std::vector<uint8_t> kCallKey(32, 0x5A);
constexpr uint32_t kStream = 0x0A0B0C0D;

class CallKeyPacketTest : public ::testing::Test {
 protected:
  TestDevice alice = makeDevice("alice", 1);
  TestDevice bob1 = makeDevice("bob", 2);
  TestDevice bob2 = makeDevice("bob", 3);

  CallKeyPacket sealToBob() {
    const std::vector<Recipient> to{bob1.recipient(), bob2.recipient()};
    auto packets = SealCallKey("alice", alice.id, alice.sig, "call-1", kStream, kCallKey, to);
    EXPECT_TRUE(packets.ok()) << packets.error().message();
    EXPECT_EQ(packets->size(), 1u);
    return packets->front();
  }
};

TEST_F(CallKeyPacketTest, RoundTripToEachDeviceThroughJson) {
  const CallKeyPacket sent = sealToBob();
  EXPECT_EQ(sent.V, 1);
  EXPECT_EQ(sent.Stream, kStream);
  auto p = fromJsonText<CallKeyPacket>(toJsonText(sent));
  ASSERT_TRUE(p.ok());
  for (const TestDevice* bob : {&bob1, &bob2}) {
    auto key = p->Open("alice", alice.sig.Public(), "bob", bob->id, bob->kem);
    ASSERT_TRUE(key.ok()) << key.error().message();
    EXPECT_EQ(key->copyOut(), kCallKey);
  }
  EXPECT_TRUE(
      failsWith(p->Open("alice", alice.sig.Public(), "carol", bob1.id, bob1.kem), ErrNoEntry));
}

TEST_F(CallKeyPacketTest, TwoHundredOneRecipientsGive200And1) {
  const auto to = testing::manyRecipients(bob1, 201);
  auto packets = SealCallKey("alice", alice.id, alice.sig, "call-1", kStream, kCallKey, to);
  ASSERT_TRUE(packets.ok());
  ASSERT_EQ(packets->size(), 2u);
  EXPECT_EQ((*packets)[0].To.size(), 200u);
  EXPECT_EQ((*packets)[1].To.size(), 1u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Recipient& own = to[i * 200];
    auto key = (*packets)[i].Open("alice", alice.sig.Public(), own.User, own.Device, bob1.kem);
    ASSERT_TRUE(key.ok()) << key.error().message();
    EXPECT_EQ(key->copyOut(), kCallKey);
  }
}

TEST_F(CallKeyPacketTest, ChangingAnySignedPartBreaksTheSignature) {
  const CallKeyPacket sent = sealToBob();
  const std::string bob2Key = recipientKey("bob", bob2.id);
  struct Case {
    const char* name;
    std::function<void(CallKeyPacket&)> change;
    std::string sender;
    Error want;
  };
  const std::array<Case, 9> cases{{
      {"other device's entry", [&](CallKeyPacket& p) { p.To[bob2Key][5] ^= 1; }, "alice",
       ErrBadSignature},
      {"entry removed", [&](CallKeyPacket& p) { p.To.erase(bob2Key); }, "alice", ErrBadSignature},
      {"entry added", [](CallKeyPacket& p) { p.To["carol/AQEBAQEBAQE"] = Bytes({1}); }, "alice",
       ErrBadSignature},
      {"call id", [](CallKeyPacket& p) { p.Call = "call-2"; }, "alice", ErrBadSignature},
      {"stream", [](CallKeyPacket& p) { p.Stream ^= 1; }, "alice", ErrBadSignature},
      {"sender user", [](CallKeyPacket&) {}, "bob", ErrBadSignature},
      {"empty call id", [](CallKeyPacket& p) { p.Call.clear(); }, "alice", ErrMalformed},
      {"9-byte device id", [](CallKeyPacket& p) { p.Device = Bytes(std::vector<uint8_t>(9, 1)); },
       "alice", ErrMalformed},
      {"version 2 before the signature",
       [](CallKeyPacket& p) {
         p.V = 2;
         p.Sig = Bytes();
       },
       "alice", ErrUnknownVersion},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallKeyPacket p = sent;
    c.change(p);
    EXPECT_TRUE(failsWith(p.Open(c.sender, alice.sig.Public(), "bob", bob1.id, bob1.kem), c.want));
  }
}

TEST_F(CallKeyPacketTest, EntryOfWrongLengthOrContextDoesNotOpen) {
  auto forge = [&](uint32_t sealStream, std::span<const uint8_t> plain) {
    CallKeyPacket p;
    p.V = 1;
    p.Call = "call-1";
    p.Device = alice.id;
    p.Stream = kStream;
    auto info = entrySealInfo(labels::kCallKey, "alice", alice.id, "bob", bob1.id, "call-1")
                    .u32(sealStream)
                    .finish();
    p.To[recipientKey("bob", bob1.id)] = Bytes(*sealToDevice(bob1.kem.Public(), *info, plain));
    p.Sig = *alice.sig.sign(*p.signedBytes("alice"));
    return p.Open("alice", alice.sig.Public(), "bob", bob1.id, bob1.kem);
  };
  EXPECT_TRUE(forge(kStream, kCallKey).ok());
  EXPECT_TRUE(failsWith(forge(kStream + 1, kCallKey), ErrCannotDecrypt));
  EXPECT_TRUE(failsWith(forge(kStream, std::vector<uint8_t>(31, 1)), ErrCannotDecrypt));
}

TEST_F(CallKeyPacketTest, SealRefusesBadInput) {
  const std::vector<Recipient> to{bob1.recipient()};
  EXPECT_TRUE(failsWith(
      SealCallKey("alice", alice.id, alice.sig, "call-1", kStream, std::vector<uint8_t>(31, 1), to),
      ErrMalformed));
  EXPECT_TRUE(failsWith(SealCallKey("alice", alice.id, alice.sig, "", kStream, kCallKey, to),
                        ErrMalformed));
  EXPECT_TRUE(failsWith(
      SealCallKey("alice", std::vector<uint8_t>(7, 1), alice.sig, "call-1", kStream, kCallKey, to),
      ErrMalformed));
  Recipient shortKem = bob2.recipient();
  shortKem.KEM = Bytes(std::vector<uint8_t>(1664, 1));
  const std::vector<Recipient> withBad{bob1.recipient(), shortKem};
  EXPECT_TRUE(
      failsWith(SealCallKey("alice", alice.id, alice.sig, "call-1", kStream, kCallKey, withBad),
                ErrMalformed));
  auto none = SealCallKey("alice", alice.id, alice.sig, "call-1", kStream, kCallKey, {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(CallKeyPacketVectors, SignedBytesMatchIndependentLayout) {
  const auto v = testing::loadVectors("packet_vectors.json")["signed_packets"];
  auto p = fromJsonText<CallKeyPacket>(v["call"].dump());
  ASSERT_TRUE(p.ok());
  Bytes pub;
  ASSERT_TRUE(pub.UnmarshalText(v["device_public"].get<std::string>()).ok());
  auto kem = KEMKeyFromBytes(std::vector<uint8_t>(32, 1));
  EXPECT_TRUE(failsWith(p->Open("bob", pub, "erin", std::vector<uint8_t>(8, 0), *kem), ErrNoEntry));
}

}  // namespace
}  // namespace kandro::e2ee

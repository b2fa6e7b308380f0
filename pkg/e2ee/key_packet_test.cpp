#include "pkg/e2ee/key_packet.h"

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

const std::vector<uint8_t> kChain(32, 0xC7);
const std::vector<uint8_t> kKeyId{1, 2, 3, 4, 5, 6, 7, 8};

class KeyPacketTest : public ::testing::Test {
 protected:
  TestDevice alice = makeDevice("alice", 1);
  TestDevice bob1 = makeDevice("bob", 2);
  TestDevice bob2 = makeDevice("bob", 3);

  KeyPacket sealToBob(uint32_t iter = 41) {
    const std::vector<Recipient> to{bob1.recipient(), bob2.recipient()};
    auto packets = SealKey("alice", alice.id, alice.sig, "chat-ab", kKeyId, kChain, iter, to);
    EXPECT_TRUE(packets.ok()) << packets.error().message();
    EXPECT_EQ(packets->size(), 1u);
    return packets->front();
  }

  Result<ChainKey> openAsBob(const KeyPacket& p, const TestDevice& bob) {
    return p.Open("alice", alice.sig.Public(), "bob", bob.id, bob.kem);
  }
};

TEST_F(KeyPacketTest, RoundTripToEachDeviceThroughJson) {
  const KeyPacket sent = sealToBob();
  EXPECT_EQ(sent.V, 1);
  EXPECT_EQ(sent.To.size(), 2u);
  EXPECT_TRUE(sent.To.contains(recipientKey("bob", bob1.id)));
  auto p = fromJsonText<KeyPacket>(toJsonText(sent));
  ASSERT_TRUE(p.ok());
  for (const TestDevice* bob : {&bob1, &bob2}) {
    auto chain = openAsBob(*p, *bob);
    ASSERT_TRUE(chain.ok()) << chain.error().message();
    EXPECT_EQ(chain->Key.vec(), kChain);
    EXPECT_EQ(chain->Iter, 41u);
  }
  EXPECT_TRUE(
      failsWith(p->Open("alice", alice.sig.Public(), "alice", alice.id, alice.kem), ErrNoEntry));
  // The entry filed under bob1 opens only with bob1's KEM key.
  EXPECT_TRUE(
      failsWith(p->Open("alice", alice.sig.Public(), "bob", bob1.id, bob2.kem), ErrCannotDecrypt));
}

TEST_F(KeyPacketTest, FourHundredFiftyRecipientsSplit200_200_50) {
  const auto to = testing::manyRecipients(bob1, 450);
  auto packets = SealKey("alice", alice.id, alice.sig, "big", kKeyId, kChain, 9, to);
  ASSERT_TRUE(packets.ok()) << packets.error().message();
  ASSERT_EQ(packets->size(), 3u);
  const std::array<size_t, 3> sizes{200, 200, 50};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const KeyPacket& p = (*packets)[i];
    EXPECT_EQ(p.To.size(), sizes[i]);
    EXPECT_EQ(p.Chat, "big");
    EXPECT_EQ(p.KeyID.vec(), kKeyId);
    EXPECT_EQ(p.Iter, 9u);
    // Each packet is signed over its own entries: the first recipient of its
    // batch opens it, and the first recipient of the next batch has no entry.
    const Recipient& own = to[i * 200];
    auto chain = p.Open("alice", alice.sig.Public(), own.User, own.Device, bob1.kem);
    ASSERT_TRUE(chain.ok()) << chain.error().message();
    EXPECT_EQ(chain->Key.vec(), kChain);
    const Recipient& next = to[(i * 200 + 200) % 450];
    EXPECT_TRUE(failsWith(p.Open("alice", alice.sig.Public(), next.User, next.Device, bob1.kem),
                          ErrNoEntry));
  }
}

TEST_F(KeyPacketTest, ChangingAnySignedPartBreaksTheSignature) {
  const KeyPacket sent = sealToBob();
  const std::string bob2Key = recipientKey("bob", bob2.id);
  struct Case {
    const char* name;
    std::function<void(KeyPacket&)> change;
    std::string sender;
    Error want;
  };
  const std::array<Case, 9> cases{{
      {"entry byte of the other device", [&](KeyPacket& p) { p.To[bob2Key][1700] ^= 1; }, "alice",
       ErrBadSignature},
      {"entry removed", [&](KeyPacket& p) { p.To.erase(bob2Key); }, "alice", ErrBadSignature},
      {"entry added", [](KeyPacket& p) { p.To["mallory/AAAAAAAAAAA"] = Bytes({1}); }, "alice",
       ErrBadSignature},
      {"chat", [](KeyPacket& p) { p.Chat = "chat-ac"; }, "alice", ErrBadSignature},
      {"key id", [](KeyPacket& p) { p.KeyID[0] ^= 1; }, "alice", ErrBadSignature},
      {"iteration", [](KeyPacket& p) { p.Iter += 1; }, "alice", ErrBadSignature},
      {"sender user", [](KeyPacket&) {}, "alicf", ErrBadSignature},
      {"7-byte device id", [](KeyPacket& p) { p.Device = Bytes(std::vector<uint8_t>(7, 1)); },
       "alice", ErrMalformed},
      {"version 2 before anything else",
       [](KeyPacket& p) {
         p.V = 2;
         p.Device = Bytes();
         p.Sig = Bytes();
       },
       "alice", ErrUnknownVersion},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyPacket p = sent;
    c.change(p);
    EXPECT_TRUE(failsWith(p.Open(c.sender, alice.sig.Public(), "bob", bob1.id, bob1.kem), c.want));
  }
  EXPECT_TRUE(
      failsWith(sent.Open("alice", bob1.sig.Public(), "bob", bob1.id, bob1.kem), ErrBadSignature));
}

// A packet signed over entries made by hand, so that the signature holds
// while the sealed contents do not fit the packet.
KeyPacket forged(const TestDevice& sender, const TestDevice& to, std::string_view sealChat,
                 std::span<const uint8_t> plain, uint32_t iter) {
  KeyPacket p;
  p.V = 1;
  p.Chat = "chat-ab";
  p.Device = sender.id;
  p.KeyID = Bytes(kKeyId);
  p.Iter = iter;
  auto info =
      entrySealInfo(labels::kKeyPacketSeal, sender.user, sender.id, to.user, to.id, sealChat)
          .raw(kKeyId)
          .finish();
  p.To[recipientKey(to.user, to.id)] = Bytes(*sealToDevice(to.kem.Public(), *info, plain));
  p.Sig = *sender.sig.sign(*p.signedBytes(sender.user));
  return p;
}

TEST_F(KeyPacketTest, RefusesEntriesThatDoNotFitThePacket) {
  std::vector<uint8_t> plain(kChain);
  plain.insert(plain.end(), {0, 0, 0, 41});
  auto open = [&](const KeyPacket& p) { return openAsBob(p, bob1); };
  // The forging helper itself makes a packet that opens.
  EXPECT_TRUE(open(forged(alice, bob1, "chat-ab", plain, 41)).ok());
  EXPECT_TRUE(failsWith(open(forged(alice, bob1, "chat-ab", plain, 42)), ErrMalformed));
  EXPECT_TRUE(failsWith(open(forged(alice, bob1, "chat-zz", plain, 41)), ErrCannotDecrypt));
  plain.push_back(0);
  EXPECT_TRUE(failsWith(open(forged(alice, bob1, "chat-ab", plain, 41)), ErrCannotDecrypt));
}

TEST_F(KeyPacketTest, SealRefusesBadInput) {
  const std::vector<Recipient> to{bob1.recipient()};
  Recipient badKem = bob2.recipient();
  badKem.KEM[0] = 0xFF;  // an ML-KEM coefficient above the modulus
  badKem.KEM[1] = 0xFF;
  const std::vector<Recipient> withBad{bob1.recipient(), badKem};
  const std::vector<uint8_t> shortId(7, 1);
  struct Case {
    const char* name;
    std::span<const uint8_t> device;
    std::span<const uint8_t> keyId;
    std::span<const uint8_t> chain;
    std::string chat;
    const std::vector<Recipient>* to;
    Error want;
  };
  const std::vector<uint8_t> shortChain(31, 1);
  const std::array<Case, 6> cases{{
      {"chain key of 31 bytes", alice.id, kKeyId, shortChain, "c", &to, ErrMalformed},
      {"7-byte device id", shortId, kKeyId, kChain, "c", &to, ErrMalformed},
      {"7-byte key id", alice.id, shortId, kChain, "c", &to, ErrMalformed},
      {"recipient key does not parse", alice.id, kKeyId, kChain, "c", &withBad, ErrMalformed},
      {"chat over 65,535 bytes", alice.id, kKeyId, kChain, std::string(65536, 'c'), &to,
       ErrFieldTooLong},
      {"chain key checked even with no recipients", alice.id, kKeyId, shortChain, "c", nullptr,
       ErrMalformed},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const Recipient> recipients =
        c.to ? std::span<const Recipient>(*c.to) : std::span<const Recipient>();
    EXPECT_TRUE(failsWith(
        SealKey("alice", c.device, alice.sig, c.chat, c.keyId, c.chain, 1, recipients), c.want));
  }
  auto none = SealKey("alice", alice.id, alice.sig, "c", kKeyId, kChain, 1, {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(KeyPacketTest, LaterDuplicateRecipientReplacesEarlierEntry) {
  Recipient stale = bob1.recipient();
  stale.KEM = bob2.kem.Public();  // an old KEM key of the same device
  const std::vector<Recipient> to{stale, bob1.recipient()};
  auto packets = SealKey("alice", alice.id, alice.sig, "c", kKeyId, kChain, 3, to);
  ASSERT_TRUE(packets.ok());
  ASSERT_EQ(packets->front().To.size(), 1u);
  EXPECT_TRUE(packets->front().Open("alice", alice.sig.Public(), "bob", bob1.id, bob1.kem).ok());
}

TEST(KeyPacketVectors, SignedBytesMatchIndependentLayout) {
  const auto v = testing::loadVectors("packet_vectors.json")["signed_packets"];
  auto p = fromJsonText<KeyPacket>(v["key"].dump());
  ASSERT_TRUE(p.ok());
  Bytes pub;
  ASSERT_TRUE(pub.UnmarshalText(v["device_public"].get<std::string>()).ok());
  auto kem = KEMKeyFromBytes(std::vector<uint8_t>(32, 1));
  // The signature holds, so the open gets as far as the entry lookup.
  EXPECT_TRUE(failsWith(p->Open("bob", pub, "erin", std::vector<uint8_t>(8, 0), *kem), ErrNoEntry));
  EXPECT_TRUE(
      failsWith(p->Open("bob", pub, "alice",
                        std::vector<uint8_t>{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77}, *kem),
                ErrCannotDecrypt));
}

TEST(KeyPacketJson, RefusesWrongTypes) {
  const std::array<const char*, 3> bad{
      R"({"v":1,"chat":"c","d":"","k":"","i":-1,"to":{},"sig":""})",
      R"({"v":1,"chat":"c","d":"","k":"","i":1,"to":[],"sig":""})",
      R"({"v":1,"chat":"c","d":"a=","k":"","i":1,"to":{},"sig":""})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(failsWith(fromJsonText<KeyPacket>(text), ErrMalformed));
  }
}

}  // namespace
}  // namespace kandro::e2ee

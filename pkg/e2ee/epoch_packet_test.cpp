#include "pkg/e2ee/epoch_packet.h"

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

const std::vector<uint8_t> kCard(32, 0xCA);

EpochKey epochKey(uint8_t n, int64_t sc = -7, uint64_t seq = 40, uint32_t gen = 0) {
  return EpochKey{Bytes(std::vector<uint8_t>(8, n)),
                  Bytes(std::vector<uint8_t>(32, static_cast<uint8_t>(0x10 + n))),
                  {sc, seq + n},
                  gen + n};
}

void expectSameKeys(const std::vector<EpochKey>& got, std::span<const EpochKey> want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].KeyID, want[i].KeyID);
    EXPECT_EQ(got[i].Key, want[i].Key);
    EXPECT_EQ(got[i].Pos.SC, want[i].Pos.SC);
    EXPECT_EQ(got[i].Pos.Seq, want[i].Pos.Seq);
    EXPECT_EQ(got[i].Gen, want[i].Gen);
  }
}

class EpochPacketTest : public ::testing::Test {
 protected:
  TestDevice alice = makeDevice("alice", 1);
  TestDevice bob = makeDevice("bob", 2);
  TestDevice bob2 = makeDevice("bob", 3);
  TestDevice carol = makeDevice("carol", 4);

  Result<EpochContents> open(const EpochPacket& p, const TestDevice& d) {
    return p.Open("alice", alice.sig.Public(), d.user, d.id, d.kem);
  }
};

TEST_F(EpochPacketTest, OneKeyToThreeUsersRoundTripsThroughJson) {
  const std::vector<EpochKey> keys{epochKey(1)};
  const std::vector<Recipient> to{bob.recipient(), carol.recipient(), alice.recipient()};
  auto packets = SealEpoch("alice", alice.id, alice.sig, "group-1", "create", kCard, keys, to);
  ASSERT_TRUE(packets.ok()) << packets.error().message();
  ASSERT_EQ(packets->size(), 1u);
  EXPECT_EQ(packets->front().To.size(), 3u);
  EXPECT_EQ(packets->front().KeyID, keys[0].KeyID);
  auto p = fromJsonText<EpochPacket>(toJsonText(packets->front()));
  ASSERT_TRUE(p.ok());
  for (const TestDevice* d : {&bob, &carol, &alice}) {
    SCOPED_TRACE(d->user);
    auto got = open(*p, *d);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->Card.copyOut(), kCard);
    expectSameKeys(got->Keys, keys);
  }
  EXPECT_TRUE(failsWith(open(*p, bob2), ErrNoEntry));
}

TEST_F(EpochPacketTest, SeveralKeysOnlyToOneUser) {
  const std::vector<EpochKey> keys{epochKey(3), epochKey(1, 5, 0, 2), epochKey(2, -9)};
  const std::vector<Recipient> bobs{bob.recipient(), bob2.recipient()};
  auto packets = SealEpoch("alice", alice.id, alice.sig, "group-1", "ask", kCard, keys, bobs);
  ASSERT_TRUE(packets.ok()) << packets.error().message();
  ASSERT_EQ(packets->size(), 1u);
  EXPECT_EQ(packets->front().Pos.Seq, keys[0].Pos.Seq);
  auto got = open(packets->front(), bob2);
  ASSERT_TRUE(got.ok()) << got.error().message();
  expectSameKeys(got->Keys, keys);

  const std::vector<Recipient> twoUsers{bob.recipient(), carol.recipient()};
  EXPECT_TRUE(
      failsWith(SealEpoch("alice", alice.id, alice.sig, "group-1", "join", kCard, keys, twoUsers),
                ErrMalformed));
}

TEST_F(EpochPacketTest, TwoHundredOneRecipientsGive200And1WithTheSameKey) {
  const std::vector<EpochKey> keys{epochKey(1)};
  const auto to = testing::manyRecipients(bob, 201);
  auto packets = SealEpoch("alice", alice.id, alice.sig, "group-1", "leave", kCard, keys, to);
  ASSERT_TRUE(packets.ok());
  ASSERT_EQ(packets->size(), 2u);
  EXPECT_EQ((*packets)[0].To.size(), 200u);
  EXPECT_EQ((*packets)[1].To.size(), 1u);
  for (const auto& p : *packets) {
    EXPECT_EQ(p.KeyID, keys[0].KeyID);
    EXPECT_EQ(p.Pos.SC, keys[0].Pos.SC);
    EXPECT_EQ(p.Pos.Seq, keys[0].Pos.Seq);
  }
  auto got = (*packets)[1].Open("alice", alice.sig.Public(), to[200].User, to[200].Device, bob.kem);
  ASSERT_TRUE(got.ok()) << got.error().message();
}

TEST(EpochPlain, SizeAndLimits) {
  std::vector<EpochKey> keys;
  for (size_t i = 0; i < kMaxEpochKeys; ++i) keys.push_back(epochKey(static_cast<uint8_t>(i)));
  for (size_t n : {1u, 2u, 4096u}) {
    SCOPED_TRACE(n);
    auto plain = epochPlain(kCard, std::span(keys).first(n));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->size(), 34 + 60 * n);
    auto back = parseEpochPlain(plain->span());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->Card.copyOut(), kCard);
    expectSameKeys(back->Keys, std::span(keys).first(n));
  }
  EXPECT_EQ(epochPlain(kCard, keys)->size(), 245794u);

  // One key laid out byte by byte: id, sc (two's complement), seq, gen, key.
  auto one = epochPlain(kCard, std::vector<EpochKey>{epochKey(1, -2, 0x0102, 0)});
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(testing::hex(one->span().subspan(32)), std::string("0001"
                                                               "0101010101010101"
                                                               "fffffffffffffffe"
                                                               "0000000000000103"
                                                               "00000001") +
                                                       std::string(64, '1'));

  keys.push_back(epochKey(1));
  EpochKey shortId = epochKey(1);
  shortId.KeyID = Bytes(std::vector<uint8_t>(7, 1));
  EpochKey shortKey = epochKey(1);
  shortKey.Key = Bytes(std::vector<uint8_t>(31, 1));
  struct Case {
    const char* name;
    std::vector<uint8_t> card;
    std::vector<EpochKey> keys;
  };
  const std::array<Case, 5> cases{{
      {"4,097 keys", kCard, keys},
      {"no keys", kCard, {}},
      {"card of 31 bytes", std::vector<uint8_t>(31, 1), {epochKey(1)}},
      {"key id of 7 bytes", kCard, {epochKey(1), shortId}},
      {"key of 31 bytes", kCard, {shortKey}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(failsWith(epochPlain(c.card, c.keys), ErrMalformed));
  }

  auto plain = *epochPlain(kCard, std::span(keys).first(2));
  auto bytes = plain.copyOut();
  struct Bad {
    const char* name;
    std::vector<uint8_t> plain;
  };
  auto zeroCount = bytes;
  zeroCount[32] = zeroCount[33] = 0;
  const std::array<Bad, 4> bad{{
      {"shorter than the head", {bytes.begin(), bytes.begin() + 33}},
      {"one byte short", {bytes.begin(), bytes.end() - 1}},
      {"one byte over",
       [&] {
         auto b = bytes;
         b.push_back(0);
         return b;
       }()},
      {"no keys", {zeroCount.begin(), zeroCount.begin() + 34}},
  }};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_TRUE(failsWith(parseEpochPlain(b.plain), ErrMalformed));
  }
}

TEST_F(EpochPacketTest, AllFourThousandNinetySixKeysTravel) {
  std::vector<EpochKey> keys;
  for (size_t i = 0; i < kMaxEpochKeys; ++i) keys.push_back(epochKey(static_cast<uint8_t>(i)));
  const std::vector<Recipient> to{bob.recipient()};
  auto packets = SealEpoch("alice", alice.id, alice.sig, "group-1", "join", kCard, keys, to);
  ASSERT_TRUE(packets.ok());
  auto got = open(packets->front(), bob);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->Keys.size(), kMaxEpochKeys);
  keys.push_back(epochKey(1));
  EXPECT_TRUE(failsWith(SealEpoch("alice", alice.id, alice.sig, "group-1", "join", kCard, keys, to),
                        ErrMalformed));
}

TEST_F(EpochPacketTest, ChangingAnySignedPartBreaksTheSignature) {
  const std::vector<EpochKey> keys{epochKey(1)};
  const std::vector<Recipient> to{bob.recipient(), carol.recipient()};
  auto sealed = SealEpoch("alice", alice.id, alice.sig, "group-1", "age", kCard, keys, to);
  ASSERT_TRUE(sealed.ok());
  const std::string carolKey = recipientKey("carol", carol.id);
  struct Case {
    const char* name;
    std::function<void(EpochPacket&)> change;
    Error want;
  };
  const std::array<Case, 11> cases{{
      {"why", [](EpochPacket& p) { p.Why = "leave"; }, ErrBadSignature},
      {"group", [](EpochPacket& p) { p.Group = "group-2"; }, ErrBadSignature},
      {"key id", [](EpochPacket& p) { p.KeyID[7] ^= 1; }, ErrBadSignature},
      {"position sc", [](EpochPacket& p) { p.Pos.SC += 1; }, ErrBadSignature},
      {"position seq", [](EpochPacket& p) { p.Pos.Seq += 1; }, ErrBadSignature},
      {"other device's entry", [&](EpochPacket& p) { p.To[carolKey][0] ^= 1; }, ErrBadSignature},
      {"entry removed", [&](EpochPacket& p) { p.To.erase(carolKey); }, ErrBadSignature},
      {"empty why", [](EpochPacket& p) { p.Why.clear(); }, ErrMalformed},
      {"empty group", [](EpochPacket& p) { p.Group.clear(); }, ErrMalformed},
      {"7-byte key id", [](EpochPacket& p) { p.KeyID = Bytes(std::vector<uint8_t>(7, 1)); },
       ErrMalformed},
      {"version 2", [](EpochPacket& p) { p.V = 2; }, ErrUnknownVersion},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EpochPacket p = sealed->front();
    c.change(p);
    EXPECT_TRUE(failsWith(open(p, bob), c.want));
  }
}

TEST_F(EpochPacketTest, RefusesAPlaintextWhoseFirstKeyIsNotThePacketsKey) {
  auto forge = [&](const std::vector<EpochKey>& carried, const EpochKey& named) {
    EpochPacket p;
    p.V = 1;
    p.Group = "group-1";
    p.Device = alice.id;
    p.KeyID = named.KeyID;
    p.Pos = named.Pos;
    p.Why = "ask";
    auto info = entrySealInfo(labels::kEpochKey, "alice", alice.id, "bob", bob.id, "group-1")
                    .raw(named.KeyID)
                    .finish();
    auto plain = epochPlain(kCard, carried);
    p.To[recipientKey("bob", bob.id)] =
        Bytes(*sealToDevice(bob.kem.Public(), *info, plain->span()));
    p.Sig = *alice.sig.sign(*p.signedBytes("alice"));
    return open(p, bob);
  };
  const EpochKey a = epochKey(1);
  const EpochKey b = epochKey(2);
  EpochKey movedA = a;
  movedA.Pos.Seq += 1;
  EXPECT_TRUE(forge({a, b}, a).ok());
  EXPECT_TRUE(failsWith(forge({b, a}, a), ErrMalformed));
  EXPECT_TRUE(failsWith(forge({movedA, b}, a), ErrMalformed));
}

TEST(EpochPacketVectors, SignedBytesMatchIndependentLayout) {
  const auto v = testing::loadVectors("packet_vectors.json")["signed_packets"];
  auto p = fromJsonText<EpochPacket>(v["epoch"].dump());
  ASSERT_TRUE(p.ok());
  Bytes pub;
  ASSERT_TRUE(pub.UnmarshalText(v["device_public"].get<std::string>()).ok());
  auto kem = KEMKeyFromBytes(std::vector<uint8_t>(32, 1));
  EXPECT_TRUE(failsWith(p->Open("bob", pub, "erin", std::vector<uint8_t>(8, 0), *kem), ErrNoEntry));
}

}  // namespace
}  // namespace kandro::e2ee

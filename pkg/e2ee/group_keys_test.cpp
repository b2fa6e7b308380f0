#include "pkg/e2ee/group_keys.h"

#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/packet_test_util.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;
using testing::failsWith;

Bytes fromText(const nlohmann::json& j) {
  Bytes b;
  EXPECT_TRUE(b.UnmarshalText(j.get<std::string>()).ok());
  return b;
}

EpochKey epoch(uint8_t fill) {
  return EpochKey{
      Bytes(std::vector<uint8_t>(8, fill)), Bytes(std::vector<uint8_t>(32, fill)), {1, 2}, 0};
}

const std::vector<uint8_t> kDev1(8, 1);
const std::vector<uint8_t> kDev2(8, 2);

TEST(GroupSenderKey, MatchesIndependentDerivation) {
  const auto v = testing::loadVectors("packet_vectors.json")["group_chain"];
  EpochKey e{Bytes({1, 2, 3, 4, 5, 6, 7, 8}), fromText(v["epoch_key"]), {-5, 99}, 4};
  auto k = GroupSenderKey(e, v["user"].get<std::string>(), fromText(v["device"]));
  ASSERT_TRUE(k.ok());
  EXPECT_EQ(k->First.Key, fromText(v["chain"]));
}

TEST(GroupSenderKey, MembersDeriveTheSameChainsAndNoOtherChainMatches) {
  // Two members each hold their own copy of the epoch key.
  const EpochKey atAlice = epoch(7);
  EpochKey atBob = epoch(7);
  atBob.Pos = {9, 9};  // position and generation do not enter the chain
  atBob.Gen = 3;
  auto a = GroupSenderKey(atAlice, "carol", kDev1);
  auto b = GroupSenderKey(atBob, "carol", kDev1);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->KeyID, atAlice.KeyID);
  EXPECT_EQ(a->First.Key, b->First.Key);
  EXPECT_EQ(a->First.Iter, 0u);
  EXPECT_EQ(a->Next.Iter, 0u);
  EXPECT_EQ(a->Next.Key, a->First.Key);

  // The sender advances its own chain; the receiver's derived copy finds the
  // same message key without any key having travelled.
  auto sent = a->advance();
  auto found = b->keyAt(sent.iteration, kMaxSkipUnsigned);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->messageKey.key, sent.messageKey.key);
  EXPECT_EQ(found->messageKey.nonce, sent.messageKey.nonce);

  struct Case {
    const char* name;
    EpochKey epoch;
    std::string user;
    std::vector<uint8_t> device;
  };
  const std::array<Case, 3> others{{
      {"same device id under another user", atAlice, "dave", kDev1},
      {"another device of the same user", atAlice, "carol", kDev2},
      {"another epoch", epoch(8), "carol", kDev1},
  }};
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    auto k = GroupSenderKey(c.epoch, c.user, c.device);
    ASSERT_TRUE(k.ok());
    EXPECT_NE(k->First.Key, a->First.Key);
  }
}

TEST(GroupSenderKey, RefusesBadInput) {
  EpochKey shortKey = epoch(1);
  shortKey.Key = Bytes(std::vector<uint8_t>(31, 1));
  EpochKey shortId = epoch(1);
  shortId.KeyID = Bytes(std::vector<uint8_t>(7, 1));
  struct Case {
    const char* name;
    EpochKey epoch;
    std::string user;
    std::vector<uint8_t> device;
    Error want;
  };
  const std::array<Case, 4> cases{{
      {"31-byte epoch key", shortKey, "u", kDev1, ErrMalformed},
      {"7-byte key id", shortId, "u", kDev1, ErrMalformed},
      {"7-byte device id", epoch(1), "u", std::vector<uint8_t>(7, 1), ErrMalformed},
      {"user over 65,535 bytes", epoch(1), std::string(65536, 'u'), kDev1, ErrFieldTooLong},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(failsWith(GroupSenderKey(c.epoch, c.user, c.device), c.want));
  }
}

TEST(GroupCard, OpensIndependentlySealedCard) {
  const auto v = testing::loadVectors("packet_vectors.json")["card"];
  auto card = OpenCard(fromText(v["key"]), fromText(v["sealed"]));
  ASSERT_TRUE(card.ok());
  EXPECT_EQ(*card, fromText(v["card"]).vec());
}

TEST(GroupCard, SealsWithFreshNoncesAndOpensOnlyWithItsKey) {
  const std::vector<uint8_t> key(32, 0x31);
  const auto card = bytesOf(R"({"name":"Hikers","color":"#336699"})");
  auto s1 = SealCard(key, card);
  auto s2 = SealCard(key, card);
  ASSERT_TRUE(s1.ok() && s2.ok());
  EXPECT_EQ(s1->size(), 12 + card.size() + 16);
  EXPECT_NE(*s1, *s2);
  EXPECT_EQ(*OpenCard(key, *s1), card);
  EXPECT_EQ(*OpenCard(key, *s2), card);

  EXPECT_TRUE(failsWith(OpenCard(std::vector<uint8_t>(32, 0x32), *s1), ErrCannotDecrypt));
  for (size_t i = 0; i < s1->size(); ++i) {
    SCOPED_TRACE(i);
    auto flipped = *s1;
    flipped[i] ^= 0x80;
    EXPECT_TRUE(failsWith(OpenCard(key, flipped), ErrCannotDecrypt));
  }
}

TEST(GroupCard, EmptyCardAndLengthLimits) {
  const std::vector<uint8_t> key(32, 0x31);
  auto sealed = SealCard(key, {});
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed->size(), kMinSealedCard);
  auto opened = OpenCard(key, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->empty());
  EXPECT_TRUE(failsWith(OpenCard(key, std::span(*sealed).first(27)), ErrMalformed));
  EXPECT_TRUE(failsWith(OpenCard(std::vector<uint8_t>(31, 1), *sealed), ErrMalformed));
  EXPECT_TRUE(failsWith(SealCard(std::vector<uint8_t>(31, 1), {}), ErrMalformed));
}

}  // namespace
}  // namespace kandro::e2ee

#include "pkg/e2ee/sender_key.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::hex;
using testing::unhex;

ChainKey chainOf(const std::string& hexKey, uint32_t iter) {
  return ChainKey{Bytes(unhex(hexKey)), iter};
}

// A receiver's copy whose First is at `first` and Next at `next`, both on the
// vector chain.
SenderKey receiverCopy(uint32_t first, uint32_t next) {
  const auto v = testing::loadVectors("ratchet_vectors.json");
  ChainKey zero = chainOf(v.at("chain0"), 0);
  return SenderKey{Bytes(std::vector<uint8_t>(8, 1)), ChainAt(zero, first), ChainAt(zero, next)};
}

TEST(Ratchet, MatchesIndependentChainAndMessageKeys) {
  const auto v = testing::loadVectors("ratchet_vectors.json");
  const ChainKey zero = chainOf(v.at("chain0"), 0);
  for (const auto& p : v.at("positions")) {
    const auto iter = p.at("iter").get<uint32_t>();
    SCOPED_TRACE(iter);
    const ChainKey at = ChainAt(zero, iter);
    EXPECT_EQ(at.Iter, iter);
    EXPECT_EQ(hex(at.Key), p.at("chain").get<std::string>());
    const MessageKey mk = at.messageKey();
    EXPECT_EQ(hex(mk.key.span()), p.at("key").get<std::string>());
    EXPECT_EQ(hex(mk.nonce), p.at("nonce").get<std::string>());
  }
}

TEST(Ratchet, ChainAtNeverStepsBackwards) {
  const ChainKey c = ChainAt(receiverCopy(0, 0).First, 5);
  for (uint32_t target : {0u, 4u, 5u}) {
    SCOPED_TRACE(target);
    const ChainKey same = ChainAt(c, target);
    EXPECT_EQ(same.Iter, 5u);
    EXPECT_EQ(same.Key, c.Key);
  }
  // ChainAt by 64 equals 64 single steps.
  ChainKey stepped = c;
  for (int i = 0; i < 64; ++i) stepped = ChainAt(stepped, stepped.Iter + 1);
  const ChainKey jumped = ChainAt(c, c.Iter + 64);
  EXPECT_EQ(jumped.Key, stepped.Key);
  EXPECT_EQ(jumped.Iter, 69u);
}

TEST(NewSenderKey, StartsAtIterationZero) {
  auto k = NewSenderKey();
  ASSERT_TRUE(k.ok());
  EXPECT_EQ(k->KeyID.size(), 8u);
  EXPECT_EQ(k->First.Key.size(), 32u);
  EXPECT_EQ(k->First.Iter, 0u);
  EXPECT_EQ(k->Next.Iter, 0u);
  EXPECT_EQ(k->First.Key, k->Next.Key);
  auto other = NewSenderKey();
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other->First.Key, k->First.Key);
}

TEST(SenderKeyAdvance, UsesNextThenSteps) {
  auto k = NewSenderKey();
  ASSERT_TRUE(k.ok());
  const ChainKey fresh = k->Next;
  auto a = k->advance();
  EXPECT_EQ(a.iteration, 0u);
  EXPECT_EQ(k->Next.Iter, 1u);
  EXPECT_EQ(a.messageKey.key, fresh.messageKey().key);
  EXPECT_EQ(a.messageKey.nonce, fresh.messageKey().nonce);
  EXPECT_EQ(k->Next.Key, ChainAt(fresh, 1).Key);
  EXPECT_EQ(k->First.Iter, 0u);
  EXPECT_EQ(k->First.Key, fresh.Key);
  EXPECT_EQ(k->advance().iteration, 1u);
}

// The owner derives two positions at a time and keeps the second for the
// next message. Every step must still give exactly the keys a single
// position's derivation gives, from any starting iteration up to the
// counter's last, and an owner whose Next was replaced must never use the
// keys kept for the old one.
TEST(SenderKeyAdvance, KeysDerivedAheadEqualSinglePositions) {
  const ChainKey zero = receiverCopy(0, 0).First;
  const ChainKey other = chainOf(std::string(64, 'a'), 0);
  const struct {
    uint32_t start;
    int steps;
  } cases[] = {{0, 9}, {1, 4}, {7, 3}, {1000, 5}, {UINT32_MAX - 2, 2}, {UINT32_MAX - 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    // Far starts get their own chain key at that iteration: stepping there
    // would take billions of steps, and the keys depend on the key alone.
    const ChainKey first =
        c.start <= 1000 ? ChainAt(zero, c.start) : ChainKey{Bytes(zero.Key), c.start};
    SenderKey owner{Bytes(std::vector<uint8_t>(8, 1)), first, first};
    ChainKey expected = first;
    for (int s = 0; s < c.steps; ++s) {
      SCOPED_TRACE(s);
      const MessageKey single = expected.messageKey();
      const SenderKey::Advanced a = owner.advance();
      EXPECT_EQ(a.iteration, expected.Iter);
      EXPECT_EQ(hex(a.messageKey.key.span()), hex(single.key.span()));
      EXPECT_EQ(hex(a.messageKey.nonce), hex(single.nonce));
      expected = ChainKey{Bytes(hmacOf(expected.Key, 0x02)), expected.Iter + 1};
      EXPECT_EQ(owner.Next.Key, expected.Key);
      EXPECT_EQ(owner.Next.Iter, expected.Iter);
    }
    // Next replaced by another chain at the iteration whose keys are kept
    // derives afresh.
    const uint32_t at = owner.Next.Iter;
    owner.Next = ChainKey{Bytes(other.Key), at};
    EXPECT_EQ(hex(owner.advance().messageKey.key.span()),
              hex(ChainKey{Bytes(other.Key), at}.messageKey().key.span()));
  }
}

TEST(SenderKeyKeyAt, SkipLimitsAndAge) {
  struct Case {
    const char* name;
    uint32_t first, next, iteration, maxSkip;
    const Error* err;  // nullptr: found
  };
  const std::array<Case, 9> cases{{
      {"at next with no skip", 0, 3, 3, 0, nullptr},
      {"exactly max skip ahead", 0, 3, 3 + 2000, 2000, nullptr},
      {"one past max skip", 0, 3, 3 + 2001, 2000, &ErrTooFarAhead},
      {"below next, max skip above first", 0, 3000, 2000, 2000, nullptr},
      {"below next, one past max skip above first", 0, 3000, 2001, 2000, &ErrTooFarAhead},
      {"below next, one above first with no skip", 0, 3000, 1, 0, &ErrTooFarAhead},
      {"at first", 5, 9, 5, 0, nullptr},
      {"below first", 5, 9, 4, 2000, &ErrTooOld},
      {"below first at zero next", 5, 5, 0, 2000, &ErrTooOld},
  }};
  const ChainKey zero = receiverCopy(0, 0).First;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SenderKey k = receiverCopy(c.first, c.next);
    auto r = k.keyAt(c.iteration, c.maxSkip);
    if (c.err != nullptr) {
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(errors::is(r.error(), *c.err)) << r.error().message();
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(r->messageKey.key, ChainAt(zero, c.iteration).messageKey().key);
    }
    // A lookup alone never changes the key.
    EXPECT_EQ(k.Next.Iter, c.next);
    EXPECT_EQ(k.First.Iter, c.first);
  }
}

TEST(SenderKeyKeyAt, CommitMovesNextOnlyForward) {
  SenderKey k = receiverCopy(0, 3);
  const ChainKey zero = k.First;
  auto ten = k.keyAt(10, kMaxSkipUnsigned);
  ASSERT_TRUE(ten.ok());
  auto again = k.keyAt(10, kMaxSkipUnsigned);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(ten->messageKey.key, again->messageKey.key);
  EXPECT_EQ(ten->messageKey.nonce, again->messageKey.nonce);
  EXPECT_EQ(k.Next.Iter, 3u);

  ten->commit();
  EXPECT_EQ(k.Next.Iter, 11u);
  EXPECT_EQ(k.Next.Key, ChainAt(zero, 11).Key);

  // An older message still opens from First; its commit leaves Next alone.
  auto five = k.keyAt(5, kMaxSkipUnsigned);
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(five->messageKey.key, ChainAt(zero, 5).messageKey().key);
  five->commit();
  EXPECT_EQ(k.Next.Iter, 11u);
  EXPECT_EQ(k.Next.Key, ChainAt(zero, 11).Key);
  EXPECT_EQ(k.First.Iter, 0u);

  // A stale commit of an iteration now below Next changes nothing either.
  again->commit();
  EXPECT_EQ(k.Next.Iter, 11u);
}

TEST(SenderKeyJson, RoundTripsWithItsKeys) {
  SenderKey k = receiverCopy(2, 7);
  const std::string text = toJsonText(k);
  const auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j.at("k"), k.KeyID.String());
  EXPECT_EQ(j.at("first").at("i"), 2);
  EXPECT_EQ(j.at("next").at("key"), k.Next.Key.String());
  auto back = fromJsonText<SenderKey>(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->KeyID, k.KeyID);
  EXPECT_EQ(back->First.Key, k.First.Key);
  EXPECT_EQ(back->Next.Iter, 7u);

  for (const char* bad : {R"({"key":"AA","i":-1})", R"({"key":"AA","i":4294967296})",
                          R"({"key":"AA=","i":1})", R"({"key":"AA","i":"1"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(errors::is(fromJsonText<ChainKey>(bad).error(), ErrMalformed));
  }
}

}  // namespace
}  // namespace kandro::e2ee

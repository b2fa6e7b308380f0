#include "pkg/e2ee/sas.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::hex;
using testing::unhex;

class Sas : public ::testing::Test {
 protected:
  void SetUp() override {
    v_ = testing::loadVectors("sas_vectors.json");
    const auto& r = v_.at("run");
    auto b = [&](const char* k) { return Bytes(unhex(r.at(k).get<std::string>())); };
    run_ = SASRun{b("id"),       r.at("user_a"), r.at("user_b"), b("account_a"), b("account_b"),
                  b("device_a"), b("device_b"),  b("key_a"),     b("key_b")};
    auto a = SASKey::fromPrivate(unhex(v_.at("priv_a").get<std::string>()));
    auto bk = SASKey::fromPrivate(unhex(v_.at("priv_b").get<std::string>()));
    ASSERT_TRUE(a.ok() && bk.ok());
    keyA_ = std::make_unique<SASKey>(*a);
    keyB_ = std::make_unique<SASKey>(*bk);
    okm_ = unhex(v_.at("okm").get<std::string>());
  }
  nlohmann::json v_;
  SASRun run_;
  std::unique_ptr<SASKey> keyA_, keyB_;
  std::vector<uint8_t> okm_;
};

TEST_F(Sas, KeysMatchRfc7748) {
  EXPECT_EQ(keyA_->Public(), run_.KeyA);
  EXPECT_EQ(keyB_->Public(), run_.KeyB);
  auto shared = keyA_->agree(run_.KeyB);
  ASSERT_TRUE(shared.ok());
  EXPECT_EQ(hex(shared->span()), v_.at("shared").get<std::string>());
}

TEST_F(Sas, CommitMatchesAndBindsTheKey) {
  const Bytes c = SASCommit(run_.ID, run_.KeyA);
  EXPECT_EQ(hex(c), v_.at("commit_a").get<std::string>());
  EXPECT_EQ(SASCommit(run_.ID, run_.KeyA), c);
  Bytes other = run_.KeyA;
  other[31] ^= 1;
  EXPECT_NE(SASCommit(run_.ID, other), c);
}

TEST_F(Sas, BothSidesDeriveTheSameSecret) {
  auto sideA = run_.Secret(*keyA_, run_.KeyB);
  auto sideB = run_.Secret(*keyB_, run_.KeyA);
  ASSERT_TRUE(sideA.ok() && sideB.ok());
  EXPECT_EQ(hex(sideA->span()), v_.at("okm").get<std::string>());
  EXPECT_EQ(*sideA, *sideB);

  SASRun swapped = run_;
  std::swap(swapped.UserA, swapped.UserB);
  std::swap(swapped.AccountA, swapped.AccountB);
  std::swap(swapped.DeviceA, swapped.DeviceB);
  std::swap(swapped.KeyA, swapped.KeyB);
  auto s = swapped.Secret(*keyA_, run_.KeyB);
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(*s == *sideA);
}

TEST_F(Sas, SecretRefusesBadRunsAndKeys) {
  struct Case {
    const char* name;
    std::function<void(SASRun&)> change;
    std::vector<uint8_t> peer;
    const Error* err;
  };
  const auto kb = run_.KeyB.vec();
  // A point of order 8 on Curve25519 (RFC 7748 section 6.1 lists such
  // inputs; the agreement with any private key is all zeros).
  const auto lowOrder = unhex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
  const std::vector<Case> cases{
      {"15-byte id", [](SASRun& r) { r.ID = Bytes(std::vector<uint8_t>(15, 1)); }, kb,
       &ErrMalformed},
      {"empty device b", [](SASRun& r) { r.DeviceB = Bytes(); }, kb, &ErrMalformed},
      {"empty user a", [](SASRun& r) { r.UserA.clear(); }, kb, &ErrMalformed},
      {"31-byte account", [](SASRun& r) { r.AccountA = Bytes(std::vector<uint8_t>(31, 1)); }, kb,
       &ErrMalformed},
      {"31-byte peer key", [](SASRun&) {}, {kb.begin(), kb.end() - 1}, &ErrMalformed},
      {"33-byte peer key", [](SASRun&) {},
       [&] {
         auto k = kb;
         k.push_back(0);
         return k;
       }(),
       &ErrMalformed},
      {"all-zero peer key", [](SASRun&) {}, std::vector<uint8_t>(32, 0), &ErrMalformed},
      {"low-order peer key", [](SASRun&) {}, lowOrder, &ErrMalformed},
      {"user of 65,536 bytes", [](SASRun& r) { r.UserB.assign(65536, 'b'); }, kb, &ErrFieldTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SASRun run = run_;
    c.change(run);
    auto r = run.Secret(*keyA_, c.peer);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), *c.err)) << r.error().message();
  }
  SASRun longest = run_;
  longest.UserB.assign(65535, 'b');
  EXPECT_TRUE(longest.Secret(*keyA_, run_.KeyB).ok());
}

TEST_F(Sas, PiecesFromTheFirstTwelveBytes) {
  struct Case {
    uint8_t hi, lo, kind, colour;
  };
  const std::array<Case, 4> cases{
      {{0x00, 0x00, 0, 0}, {0x00, 0x2F, 5, 7}, {0x01, 0x2C, 0, 2}, {0xFF, 0xFF, 3, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.hi) << "," << int(c.lo));
    std::vector<uint8_t> okm(64, 0);
    okm[10] = c.hi;
    okm[11] = c.lo;
    auto p = SASPiecesOf(okm);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ((*p)[5], (SASPiece{c.kind, c.colour}));
  }

  auto pieces = SASPiecesOf(okm_);
  ASSERT_TRUE(pieces.ok());
  for (size_t i = 0; i < kSasPieces; ++i) {
    EXPECT_EQ((*pieces)[i].Kind, v_.at("pieces")[i][0].get<int>());
    EXPECT_EQ((*pieces)[i].Colour, v_.at("pieces")[i][1].get<int>());
  }
  auto changed = okm_;
  changed[12] ^= 0xFF;
  EXPECT_EQ(*SASPiecesOf(changed), *pieces);
  EXPECT_TRUE(errors::is(SASPiecesOf(std::vector<uint8_t>(63)).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(SASPiecesOf(std::vector<uint8_t>(65)).error(), ErrMalformed));

  auto json = toJsonText(SASPiece{3, 2});
  EXPECT_EQ(json, R"({"k":3,"c":2})");
  EXPECT_EQ(*fromJsonText<SASPiece>(json), (SASPiece{3, 2}));
  EXPECT_FALSE(fromJsonText<SASPiece>(R"({"c":258,"k":3})").ok());
}

TEST_F(Sas, MacsProveTheSecretPerSide) {
  auto macA = run_.Mac(okm_, run_.UserA, run_.DeviceA);
  auto macB = run_.Mac(okm_, run_.UserB, run_.DeviceB);
  ASSERT_TRUE(macA.ok() && macB.ok());
  EXPECT_EQ(hex(*macA), v_.at("mac_a").get<std::string>());
  EXPECT_EQ(hex(*macB), v_.at("mac_b").get<std::string>());
  EXPECT_NE(*macA, *macB);

  // Side B checks A's MAC with A's user and device.
  EXPECT_TRUE(run_.MacOK(okm_, run_.UserA, run_.DeviceA, *macA));
  EXPECT_FALSE(run_.MacOK(okm_, run_.UserA, run_.DeviceA, *macB));
  Bytes lastChanged = *macA;
  lastChanged[31] ^= 1;
  EXPECT_FALSE(run_.MacOK(okm_, run_.UserA, run_.DeviceA, lastChanged));
  EXPECT_FALSE(run_.MacOK(okm_, run_.UserA, run_.DeviceA, macA->span().first(31)));
  auto otherOkm = okm_;
  otherOkm[40] ^= 1;
  EXPECT_FALSE(run_.MacOK(otherOkm, run_.UserA, run_.DeviceA, *macA));

  const std::vector<uint8_t> sevenByteDevice(7, 0x0a);
  EXPECT_TRUE(errors::is(run_.Mac(okm_, run_.UserA, sevenByteDevice).error(), ErrMalformed));
  EXPECT_FALSE(run_.MacOK(okm_, run_.UserA, sevenByteDevice, *macA));
  EXPECT_TRUE(errors::is(run_.Mac(std::vector<uint8_t>(63), run_.UserA, run_.DeviceA).error(),
                         ErrMalformed));
  EXPECT_TRUE(
      errors::is(run_.Mac(okm_, std::string(65536, 'u'), run_.DeviceA).error(), ErrFieldTooLong));
  EXPECT_TRUE(run_.Mac(okm_, std::string(65535, 'u'), run_.DeviceA).ok());
}

TEST(SasRandom, FreshKeysAndIds) {
  auto a = NewSASKey();
  auto b = NewSASKey();
  auto id = NewID();
  ASSERT_TRUE(a.ok() && b.ok() && id.ok());
  EXPECT_EQ(a->Public().size(), 32u);
  EXPECT_NE(a->Public(), b->Public());
  EXPECT_EQ(id->size(), 16u);
  auto ab = a->agree(b->Public());
  auto ba = b->agree(a->Public());
  ASSERT_TRUE(ab.ok() && ba.ok());
  EXPECT_EQ(*ab, *ba);
}

}  // namespace
}  // namespace kandro::e2ee

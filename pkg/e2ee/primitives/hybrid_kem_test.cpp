#include "pkg/e2ee/primitives/hybrid_kem.h"

#include <array>

#include <gtest/gtest.h>

#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/hpke_labels.h"
#include "pkg/e2ee/primitives/hpke_vectors_test_util.h"
#include "pkg/e2ee/primitives/mlkem1024.h"

namespace kandro::e2ee {
namespace {

using testing::describe;
using testing::field;
using testing::hex;
using testing::hpkeVectors;

std::vector<const nlohmann::json*> entriesForKem(int kemId) {
  std::vector<const nlohmann::json*> out;
  for (const auto& e : hpkeVectors()) {
    if (e.at("kem_id").get<int>() == kemId) out.push_back(&e);
  }
  return out;
}

// MLKEM1024-P384: key pair from ikmR, encapsulation with ikmE, decapsulation.
TEST(HybridKem, MatchesHpkeVectors) {
  auto entries = entriesForKem(0x51);
  ASSERT_FALSE(entries.empty());
  for (const auto* e : entries) {
    SCOPED_TRACE(describe(*e));
    auto key = hybridDeriveKeyPair(field(*e, "ikmR"));
    ASSERT_TRUE(key.ok()) << key.error().message();
    EXPECT_EQ(hex(key->seed().span()), hex(field(*e, "skRm")));
    EXPECT_EQ(hex(key->publicKey()), hex(field(*e, "pkRm")));

    auto restored = HybridKemKey::fromSeed(field(*e, "skRm"));
    ASSERT_TRUE(restored.ok());
    EXPECT_EQ(hex(restored->publicKey()), hex(field(*e, "pkRm")));

    auto encap = hybridEncapDerand(field(*e, "pkRm"), field(*e, "ikmE"));
    ASSERT_TRUE(encap.ok()) << encap.error().message();
    EXPECT_EQ(hex(encap->first), hex(field(*e, "enc")));
    EXPECT_EQ(hex(encap->second.span()), hex(field(*e, "shared_secret")));

    auto ss = hybridDecap(*key, field(*e, "enc"));
    ASSERT_TRUE(ss.ok()) << ss.error().message();
    EXPECT_EQ(hex(ss->span()), hex(field(*e, "shared_secret")));
  }
}

// The vectors' encapsulations to a public key parsed once and used twice.
TEST(HybridKem, PreparedPublicKeyMatchesHpkeVectors) {
  auto entries = entriesForKem(0x51);
  ASSERT_FALSE(entries.empty());
  for (const auto* e : entries) {
    SCOPED_TRACE(describe(*e));
    const std::vector<uint8_t> pkBytes = field(*e, "pkRm");
    auto pk = HybridPublicKey::fromBytes(pkBytes);
    ASSERT_TRUE(pk.ok()) << pk.error().message();
    EXPECT_EQ(hex(pk->mlkem().bytes()), hex(std::span(pkBytes).first(1568)));
    EXPECT_EQ(hex(pk->p384()), hex(std::span(pkBytes).subspan(1568)));
    for (int round = 0; round < 2; ++round) {
      auto encap = hybridEncapDerand(*pk, field(*e, "ikmE"));
      ASSERT_TRUE(encap.ok()) << encap.error().message();
      EXPECT_EQ(hex(encap->first), hex(field(*e, "enc")));
      EXPECT_EQ(hex(encap->second.span()), hex(field(*e, "shared_secret")));
    }
  }
}

// Plain ML-KEM-1024 as an HPKE KEM (0x0042): checks key generation with the
// standard's seed expansion, which the other ML-KEM vectors predate.
TEST(HybridKem, MlKemComponentMatchesHpkeVectors) {
  constexpr std::array<uint8_t, 5> kSuite = {'K', 'E', 'M', 0x00, 0x42};
  auto entries = entriesForKem(0x42);
  ASSERT_FALSE(entries.empty());
  for (const auto* e : entries) {
    SCOPED_TRACE(describe(*e));
    SecretBytes seed =
        hpke::labeledDeriveShake256(kSuite, field(*e, "ikmR"), "DeriveKeyPair", {}, 64);
    EXPECT_EQ(hex(seed.span()), hex(field(*e, "skRm")));
    auto kp = mlkem1024::keyGenDerand(seed.span().first<32>(), seed.span().subspan<32, 32>());
    EXPECT_EQ(hex(kp.ek), hex(field(*e, "pkRm")));

    auto ikmE = field(*e, "ikmE");
    ASSERT_EQ(ikmE.size(), 32u);
    auto encap = mlkem1024::encapsDerand(kp.ek, std::span<const uint8_t, 32>(ikmE.data(), 32));
    ASSERT_TRUE(encap.ok());
    EXPECT_EQ(hex(encap->first), hex(field(*e, "enc")));
    EXPECT_EQ(hex(encap->second.span()), hex(field(*e, "shared_secret")));
    auto dec = mlkem1024::decaps(kp.dk.span(), field(*e, "enc"));
    ASSERT_TRUE(dec.ok());
    EXPECT_EQ(hex(dec->span()), hex(field(*e, "shared_secret")));
  }
}

TEST(HybridKem, SeedsOfTheWrongLengthAreMalformed) {
  for (size_t size : {0u, 31u, 33u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> seed(size, 7);
    EXPECT_TRUE(errors::is(HybridKemKey::fromSeed(seed).error(), ErrMalformed));
  }
  std::vector<uint8_t> seed(32, 7);
  auto a = HybridKemKey::fromSeed(seed);
  auto b = HybridKemKey::fromSeed(seed);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(hex(a->publicKey()), hex(b->publicKey()));
  EXPECT_EQ(a->publicKey().size(), HybridKemKey::kPublicKeySize);
}

TEST(HybridKem, RandomKeysRoundTrip) {
  auto key = HybridKemKey::generate();
  ASSERT_TRUE(key.ok());
  auto other = HybridKemKey::generate();
  ASSERT_TRUE(other.ok());
  EXPECT_NE(hex(key->publicKey()), hex(other->publicKey()));
  auto encap = hybridEncap(key->publicKey());
  ASSERT_TRUE(encap.ok());
  EXPECT_EQ(encap->first.size(), kHybridEncSize);
  auto ss = hybridDecap(*key, encap->first);
  ASSERT_TRUE(ss.ok());
  EXPECT_EQ(*ss, encap->second);
  // The wrong private key gets a different secret, not an error.
  auto wrong = hybridDecap(*other, encap->first);
  ASSERT_TRUE(wrong.ok());
  EXPECT_FALSE(*wrong == encap->second);
}

class HybridKemKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    auto k = HybridKemKey::fromSeed(std::vector<uint8_t>(32, 9));
    ASSERT_TRUE(k.ok());
    key_ = std::make_unique<HybridKemKey>(std::move(*k));
    ikmE_.assign(kHybridEncapRandomSize, 5);
    auto encap = hybridEncapDerand(key_->publicKey(), ikmE_);
    ASSERT_TRUE(encap.ok());
    enc_ = encap->first;
    ss_ = encap->second;
  }
  std::vector<uint8_t> pk() const {
    return std::vector<uint8_t>(key_->publicKey().begin(), key_->publicKey().end());
  }
  std::unique_ptr<HybridKemKey> key_;
  std::vector<uint8_t> ikmE_;
  std::vector<uint8_t> enc_;
  SecretBytes ss_;
};

TEST_F(HybridKemKeys, MalformedPublicKeysAreRejected) {
  auto shortKey = pk();
  shortKey.pop_back();
  auto longKey = pk();
  longKey.push_back(0);
  auto unreduced = pk();
  unreduced[0] = 0xFF;  // first ML-KEM coefficient becomes >= q
  unreduced[1] |= 0x0F;
  auto offCurve = pk();
  offCurve.back() ^= 1;
  auto badPrefix = pk();
  badPrefix[1568] = 0x05;
  struct Case {
    const char* name;
    std::vector<uint8_t> key;
  };
  const std::array<Case, 5> cases = {{{"1664 bytes", shortKey},
                                      {"1666 bytes", longKey},
                                      {"ML-KEM coefficient >= q", unreduced},
                                      {"P-384 point off the curve", offCurve},
                                      {"P-384 point not uncompressed", badPrefix}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(errors::is(hybridEncapDerand(c.key, ikmE_).error(), ErrMalformed));
    EXPECT_TRUE(errors::is(HybridPublicKey::fromBytes(c.key).error(), ErrMalformed));
  }
}

TEST_F(HybridKemKeys, EncapRandomnessMustBe80Bytes) {
  std::vector<uint8_t> shortIkm(79, 5), longIkm(81, 5);
  EXPECT_TRUE(errors::is(hybridEncapDerand(pk(), shortIkm).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(hybridEncapDerand(pk(), longIkm).error(), ErrMalformed));
  auto prepared = HybridPublicKey::fromBytes(pk());
  ASSERT_TRUE(prepared.ok());
  EXPECT_TRUE(errors::is(hybridEncapDerand(*prepared, shortIkm).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(hybridEncapDerand(*prepared, longIkm).error(), ErrMalformed));
}

TEST_F(HybridKemKeys, DecapOfAlteredEnc) {
  auto shortEnc = enc_;
  shortEnc.pop_back();
  EXPECT_TRUE(errors::is(hybridDecap(*key_, shortEnc).error(), ErrMalformed));

  auto badPoint = enc_;
  badPoint.back() ^= 1;
  EXPECT_TRUE(errors::is(hybridDecap(*key_, badPoint).error(), ErrMalformed));

  // A changed ML-KEM ciphertext is implicitly rejected: a different secret.
  auto badPq = enc_;
  badPq[10] ^= 1;
  auto ss = hybridDecap(*key_, badPq);
  ASSERT_TRUE(ss.ok());
  EXPECT_FALSE(*ss == ss_);
}

}  // namespace
}  // namespace kandro::e2ee

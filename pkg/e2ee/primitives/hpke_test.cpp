#include "pkg/e2ee/primitives/hpke.h"

#include <array>

#include <gtest/gtest.h>

#include "pkg/e2ee/primitives/aes_gcm.h"
#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/hpke_vectors_test_util.h"

namespace kandro::e2ee {
namespace {

using testing::describe;
using testing::field;
using testing::hex;
using testing::hpkeVectors;

size_t aeadKeySize(int aeadId) { return aeadId == 1 ? 16 : 32; }

// Every vector whose suite uses HKDF-SHA256, whatever its KEM: key, base
// nonce, exporter secret, and (for the AES-GCM suites) the listed messages
// sealed under nonces base_nonce XOR sequence number.
TEST(Hpke, KeyScheduleMatchesHkdfSha256Vectors) {
  size_t checked = 0;
  bool sawKem80 = false;
  for (const auto& e : hpkeVectors()) {
    if (e.at("kdf_id").get<int>() != 1 || e.at("mode").get<int>() != 0) continue;
    SCOPED_TRACE(describe(e));
    int aead = e.at("aead_id").get<int>();
    sawKem80 = sawKem80 || e.at("kem_id").get<int>() == 0x50;
    auto ctx = hpke::keySchedule(field(e, "suite_id"), field(e, "shared_secret"), field(e, "info"),
                                 aeadKeySize(aead), 12);
    EXPECT_EQ(hex(ctx.key.span()), hex(field(e, "key")));
    EXPECT_EQ(hex(ctx.baseNonce), hex(field(e, "base_nonce")));
    EXPECT_EQ(hex(ctx.exporterSecret.span()), hex(field(e, "exporter_secret")));
    ++checked;
    if (aead != 1 && aead != 2) continue;  // ChaCha20-Poly1305 is not used here

    const auto& encryptions = e.at("encryptions");
    for (size_t seq = 0; seq < encryptions.size(); ++seq) {
      SCOPED_TRACE(seq);
      const auto& m = encryptions[seq];
      std::vector<uint8_t> nonce = ctx.baseNonce;
      for (size_t i = 0; i < 8; ++i)
        nonce[nonce.size() - 1 - i] ^= static_cast<uint8_t>(seq >> (8 * i));
      EXPECT_EQ(hex(nonce), hex(field(m, "nonce")));
      auto sealed = aesgcm::seal(ctx.key.span(), nonce, field(m, "aad"), field(m, "pt"));
      ASSERT_TRUE(sealed.ok());
      EXPECT_EQ(hex(*sealed), hex(field(m, "ct")));
      auto opened = aesgcm::open(ctx.key.span(), nonce, field(m, "aad"), field(m, "ct"));
      ASSERT_TRUE(opened.ok());
      EXPECT_EQ(hex(*opened), hex(field(m, "pt")));
    }
  }
  EXPECT_TRUE(sawKem80);
  EXPECT_GE(checked, 3u);
}

class HpkeSeal : public ::testing::Test {
 protected:
  void SetUp() override {
    auto k = HybridKemKey::generate();
    ASSERT_TRUE(k.ok());
    key_ = std::make_unique<HybridKemKey>(std::move(*k));
  }
  std::unique_ptr<HybridKemKey> key_;
  const std::vector<uint8_t> info_ = {'s', 'e', 'a', 'l', ' ', 'i', 'n', 'f', 'o'};
  const std::vector<uint8_t> plaintext_ = std::vector<uint8_t>(100, 0x5A);
};

TEST_F(HpkeSeal, RoundTripsWithTheDocumentedLayout) {
  for (size_t size : {0u, 1u, 100u, 1024u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> pt(size, 0x42);
    auto sealed = hpke::sealBase(key_->publicKey(), info_, {}, pt);
    ASSERT_TRUE(sealed.ok()) << sealed.error().message();
    EXPECT_EQ(sealed->size(), 1665 + size + 16);
    auto opened = hpke::openBase(*key_, *sealed, info_, {});
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(*opened, pt);
  }
}

TEST_F(HpkeSeal, EqualInputsGiveDifferentSeals) {
  auto a = hpke::sealBase(key_->publicKey(), info_, {}, plaintext_);
  auto b = hpke::sealBase(key_->publicKey(), info_, {}, plaintext_);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
}

TEST_F(HpkeSeal, EveryAlterationFailsToOpen) {
  std::vector<uint8_t> aad = {1, 2, 3};
  auto sealedResult = hpke::sealBase(key_->publicKey(), info_, aad, plaintext_);
  ASSERT_TRUE(sealedResult.ok());
  const std::vector<uint8_t> sealed = *sealedResult;
  auto flipped = [&](size_t pos) {
    auto s = sealed;
    s[pos] ^= 0x01;
    return s;
  };
  auto otherKey = HybridKemKey::generate();
  ASSERT_TRUE(otherKey.ok());
  std::vector<uint8_t> wrongInfo = info_;
  wrongInfo.back() ^= 1;

  struct Case {
    const char* name;
    std::vector<uint8_t> sealed;
    std::vector<uint8_t> info;
    std::vector<uint8_t> aad;
    const HybridKemKey* key;
  };
  const std::array<Case, 10> cases = {{
      {"ML-KEM part of enc", flipped(0), info_, aad, key_.get()},
      {"last ML-KEM byte of enc", flipped(1567), info_, aad, key_.get()},
      {"P-384 X of enc", flipped(1570), info_, aad, key_.get()},
      {"P-384 Y of enc", flipped(1664), info_, aad, key_.get()},
      {"ciphertext", flipped(1665), info_, aad, key_.get()},
      {"tag", flipped(sealed.size() - 1), info_, aad, key_.get()},
      {"truncated", std::vector<uint8_t>(sealed.begin(), sealed.begin() + 1680), info_, aad,
       key_.get()},
      {"wrong info", sealed, wrongInfo, aad, key_.get()},
      {"wrong aad", sealed, info_, {}, key_.get()},
      {"other recipient", sealed, info_, aad, &*otherKey},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = hpke::openBase(*c.key, c.sealed, c.info, c.aad);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(errors::is(opened.error(), ErrCannotDecrypt)) << opened.error().message();
  }
  // The untouched seal still opens.
  EXPECT_TRUE(hpke::openBase(*key_, sealed, info_, aad).ok());
}

TEST_F(HpkeSeal, MalformedRecipientKeyIsRejected) {
  std::vector<uint8_t> pk(key_->publicKey().begin(), key_->publicKey().end());
  std::vector<uint8_t> shortKey(pk.begin(), pk.end() - 1);
  auto r = hpke::sealBase(shortKey, info_, {}, plaintext_);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
  auto offCurve = pk;
  offCurve.back() ^= 1;
  EXPECT_TRUE(errors::is(hpke::sealBase(offCurve, info_, {}, plaintext_).error(), ErrMalformed));
}

TEST_F(HpkeSeal, DerandomisedSealIsDeterministic) {
  std::vector<uint8_t> ikmE(kHybridEncapRandomSize, 0x17);
  auto a = hpke::sealBaseDerand(key_->publicKey(), info_, {}, plaintext_, ikmE);
  auto b = hpke::sealBaseDerand(key_->publicKey(), info_, {}, plaintext_, ikmE);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  auto opened = hpke::openBase(*key_, *a, info_, {});
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, plaintext_);
}

// A recipient key parsed once seals as its bytes do, seal after seal: the
// same bytes from the same randomness, and fresh seals that all open.
TEST_F(HpkeSeal, PreparedKeySealsAsItsBytes) {
  auto pk = HybridPublicKey::fromBytes(key_->publicKey());
  ASSERT_TRUE(pk.ok());
  std::vector<uint8_t> ikmE(kHybridEncapRandomSize, 0x17);
  auto fromBytes = hpke::sealBaseDerand(key_->publicKey(), info_, {}, plaintext_, ikmE);
  auto prepared = hpke::sealBaseDerand(*pk, info_, {}, plaintext_, ikmE);
  ASSERT_TRUE(fromBytes.ok() && prepared.ok());
  EXPECT_EQ(*prepared, *fromBytes);

  std::vector<std::vector<uint8_t>> seals;
  for (int i = 0; i < 3; ++i) {
    auto sealed = hpke::sealBase(*pk, info_, {}, plaintext_);
    ASSERT_TRUE(sealed.ok()) << sealed.error().message();
    auto opened = hpke::openBase(*key_, *sealed, info_, {});
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(*opened, plaintext_);
    for (const auto& earlier : seals) EXPECT_NE(*sealed, earlier);
    seals.push_back(std::move(*sealed));
  }
}

}  // namespace
}  // namespace kandro::e2ee

#include "pkg/e2ee/signing_key.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::unhex;

TEST(SigningKey, MatchesRfc8032Vectors) {
  const auto vectors = testing::loadVectors("ed25519_rfc8032.json");
  for (const auto& c : vectors.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto seed = unhex(c.at("seed").get<std::string>());
    const auto pub = unhex(c.at("public").get<std::string>());
    const auto msg = unhex(c.at("message").get<std::string>());
    const auto sig = unhex(c.at("signature").get<std::string>());

    auto key = SigningKeyFromSeed(seed);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key->Public().vec(), pub);
    EXPECT_EQ(key->Seed().copyOut(), seed);
    auto made = key->sign(msg);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->vec(), sig);
    EXPECT_TRUE(verify(pub, msg, sig));

    auto badSig = sig;
    badSig[10] ^= 0x01;
    EXPECT_FALSE(verify(pub, msg, badSig));
    auto badMsg = msg;
    badMsg.push_back(0x00);
    EXPECT_FALSE(verify(pub, badMsg, sig));
  }
}

TEST(SigningKey, RefusesSeedsOfTheWrongLength) {
  for (size_t n : {0u, 31u, 33u, 64u}) {
    SCOPED_TRACE(n);
    auto key = SigningKeyFromSeed(std::vector<uint8_t>(n, 7));
    ASSERT_FALSE(key.ok());
    EXPECT_TRUE(errors::is(key.error(), ErrMalformed));
  }
}

TEST(SigningKey, SameSeedSamePublicKey) {
  const std::vector<uint8_t> seed(32, 0x42);
  auto a = SigningKeyFromSeed(seed);
  auto b = SigningKeyFromSeed(seed);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->Public(), b->Public());
}

TEST(Verify, ChecksLengthsBeforeAnything) {
  auto key = SigningKeyFromSeed(std::vector<uint8_t>(32, 1));
  ASSERT_TRUE(key.ok());
  const auto msg = testing::bytesOf("message");
  auto sig = key->sign(msg);
  ASSERT_TRUE(sig.ok());
  const auto pub = key->Public().vec();

  struct Case {
    const char* name;
    std::vector<uint8_t> pub;
    std::vector<uint8_t> sig;
  };
  const std::array<Case, 4> cases{{
      {"31-byte public key", {pub.begin(), pub.end() - 1}, sig->vec()},
      {"33-byte public key",
       [&] {
         auto p = pub;
         p.push_back(0);
         return p;
       }(),
       sig->vec()},
      {"63-byte signature", pub, {sig->begin(), sig->end() - 1}},
      {"65-byte signature", pub,
       [&] {
         auto s = sig->vec();
         s.push_back(0);
         return s;
       }()},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(verify(c.pub, msg, c.sig));
  }
  EXPECT_TRUE(verify(pub, msg, *sig));
}

}  // namespace
}  // namespace kandro::e2ee

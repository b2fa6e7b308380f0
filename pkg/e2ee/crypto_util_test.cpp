#include "pkg/e2ee/crypto_util.h"

#include <map>

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::hex;
using testing::unhex;

TEST(HmacSha256, MatchesRfc4231Vectors) {
  const auto vectors = testing::loadVectors("hmac_sha256_rfc4231.json");
  for (const auto& c : vectors.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto key = unhex(c.at("key").get<std::string>());
    const auto data = unhex(c.at("data").get<std::string>());
    EXPECT_EQ(hex(hmacSha256(key, {data})), c.at("mac").get<std::string>());
    // Split input gives the same MAC as the whole.
    std::span<const uint8_t> d(data);
    EXPECT_EQ(hex(hmacSha256(key, {d.first(3), d.subspan(3)})), c.at("mac").get<std::string>());
  }
}

TEST(HmacSha256, OneKeyForManyLengthsMatchesOpenSslHmac) {
  // Messages of every length across the one- and two-block boundaries of the
  // inner hash (55/56 and 119/120 bytes), under one kept key, in pairs and as
  // one-off MACs, against OpenSSL's own HMAC.
  for (size_t keyLen : {0u, 32u, 64u, 65u}) {
    SCOPED_TRACE(keyLen);
    // OpenSSL refuses a null key pointer even for an empty key.
    std::vector<uint8_t> key(keyLen);
    key.reserve(1);
    for (size_t i = 0; i < keyLen; ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    const HmacSha256Key kept(key);
    for (size_t len = 0; len <= 130; ++len) {
      SCOPED_TRACE(len);
      std::vector<uint8_t> data(len);
      for (size_t i = 0; i < len; ++i) data[i] = static_cast<uint8_t>(i * 13 + len);
      uint8_t want[32];
      unsigned int wantLen = 0;
      ASSERT_NE(HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(),
                     data.size(), want, &wantLen),
                nullptr);
      const std::span<const uint8_t> d(data);
      const size_t cut = len / 3;
      EXPECT_EQ(hex(kept.mac({d.first(cut), d.subspan(cut)})), hex(std::span(want, wantLen)));
      EXPECT_EQ(hex(hmacSha256(key, {d})), hex(std::span(want, wantLen)));
      // Two messages of different lengths side by side: each lane its own MAC.
      Sha256Digest first{}, whole{};
      kept.macPair(d.first(cut), d, first, whole);
      EXPECT_EQ(hex(first), hex(hmacSha256(key, {d.first(cut)})));
      EXPECT_EQ(hex(whole), hex(std::span(want, wantLen)));
    }
  }
}

TEST(HkdfSha256, MatchesRfc5869Case1AndEmptySalt) {
  // RFC 5869 appendix A.1 and A.3 (A.3: no salt, no info).
  const auto ikm = unhex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
  EXPECT_EQ(
      hex(hkdfSha256(ikm, unhex("000102030405060708090a0b0c"), unhex("f0f1f2f3f4f5f6f7f8f9"), 42)
              .span()),
      "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  EXPECT_EQ(hex(hkdfSha256(ikm, {}, {}, 42).span()),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(HkdfSha256, MatchesOpenSslForKeyInputsAndShortInfos) {
  // A 32-byte input with the empty salt and an info that leaves every expand
  // block one hash block (the message keys' case) against OpenSSL's HKDF,
  // across info lengths up to the limit of that case and beyond it, and
  // output lengths across one, two and several expand blocks.
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  ASSERT_NE(kdf, nullptr);
  std::vector<uint8_t> ikm(32);
  for (size_t i = 0; i < ikm.size(); ++i) ikm[i] = static_cast<uint8_t>(i * 5 + 3);
  const std::vector<uint8_t> zeroSalt(32, 0);
  for (size_t infoLen : {0u, 1u, 18u, 22u, 23u, 40u}) {
    std::vector<uint8_t> info(infoLen);
    for (size_t i = 0; i < infoLen; ++i) info[i] = static_cast<uint8_t>('a' + i);
    for (size_t outLen : {1u, 12u, 32u, 33u, 44u, 64u, 65u, 100u}) {
      SCOPED_TRACE(::testing::Message() << infoLen << " " << outLen);
      std::vector<uint8_t> want(outLen);
      EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
      ASSERT_NE(ctx, nullptr);
      char digest[] = "SHA256";
      OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                             OSSL_PARAM_construct_octet_string("key", ikm.data(), ikm.size()),
                             OSSL_PARAM_construct_octet_string(
                                 "salt", const_cast<uint8_t*>(zeroSalt.data()), zeroSalt.size()),
                             OSSL_PARAM_construct_octet_string("info", info.data(), info.size()),
                             OSSL_PARAM_construct_end()};
      ASSERT_EQ(EVP_KDF_derive(ctx, want.data(), want.size(), params), 1);
      EVP_KDF_CTX_free(ctx);
      std::vector<uint8_t> got(outLen);
      hkdfSha256(ikm, {}, info, got);
      EXPECT_EQ(hex(got), hex(want));
    }
  }
  EVP_KDF_free(kdf);
}

TEST(UniformBelow, RedrawsValuesAboveTheLastFullRange) {
  // For n = 3 the accepted range ends at 0xFFFFFFFF: 2^32 - 1 is a multiple
  // of 3, so only 0xFFFFFFFF itself is redrawn.
  std::vector<std::array<uint8_t, 4>> script{{0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x05}};
  size_t next = 0;
  auto fill = [&](std::span<uint8_t> out) {
    std::copy(script[next].begin(), script[next].end(), out.begin());
    ++next;
    return okStatus();
  };
  auto v = uniformBelow(3, fill);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, 2u);
  EXPECT_EQ(next, 2u);
}

TEST(UniformBelow, PassesTheSourceErrorThrough) {
  const Error boom = errors::make("random: boom");
  auto v = uniformBelow(2048, [&](std::span<uint8_t>) { return boom; });
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error(), boom);
}

}  // namespace
}  // namespace kandro::e2ee

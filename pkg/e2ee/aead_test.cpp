#include "pkg/e2ee/aead.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::hex;
using testing::unhex;

TEST(NewAEAD, RefusesKeysThatAreNot32Bytes) {
  for (size_t n : {0u, 16u, 24u, 31u, 33u}) {
    SCOPED_TRACE(n);
    auto a = newAEAD(std::vector<uint8_t>(n, 1));
    ASSERT_FALSE(a.ok());
    EXPECT_TRUE(errors::is(a.error(), ErrMalformed));
  }
}

TEST(AEAD, MatchesGcmTestCase14) {
  // AES-256-GCM test case 14 of the original GCM submission to NIST: zero key, zero
  // nonce, one zero block, no AAD.
  auto a = newAEAD(std::vector<uint8_t>(32, 0));
  ASSERT_TRUE(a.ok());
  auto sealed = a->seal(std::vector<uint8_t>(12, 0), std::vector<uint8_t>(16, 0), {});
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(hex(*sealed), "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
}

TEST(AEAD, OpensWhatItSealsAndNothingElse) {
  auto a = newAEAD(std::vector<uint8_t>(32, 3));
  ASSERT_TRUE(a.ok());
  const std::vector<uint8_t> nonce(12, 9);
  const auto aad = testing::bytesOf("header");
  const auto pt = testing::bytesOf("the plaintext");
  auto sealed = a->seal(nonce, pt, aad);
  ASSERT_TRUE(sealed.ok());
  ASSERT_EQ(sealed->size(), pt.size() + AEAD::kTagSize);
  auto opened = a->open(nonce, *sealed, aad);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, pt);

  auto flipped = *sealed;
  flipped.back() ^= 1;
  auto otherNonce = nonce;
  otherNonce[0] ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> nonce;
    std::vector<uint8_t> sealed;
    std::vector<uint8_t> aad;
  };
  const std::array<Case, 4> cases{{
      {"flipped tag", nonce, flipped, aad},
      {"other aad", nonce, *sealed, testing::bytesOf("Header")},
      {"other nonce", otherNonce, *sealed, aad},
      {"shorter than a tag", nonce, std::vector<uint8_t>(15, 0), aad},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = a->open(c.nonce, c.sealed, c.aad);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrCannotDecrypt));
  }
  auto badNonce = a->open(std::vector<uint8_t>(8, 0), *sealed, aad);
  EXPECT_TRUE(errors::is(badNonce.error(), ErrMalformed));
}

TEST(AEAD, SealsInPlaceWithoutMovingASparedBuffer) {
  auto a = newAEAD(std::vector<uint8_t>(32, 5));
  ASSERT_TRUE(a.ok());
  std::vector<uint8_t> buf(32, 0xAB);
  buf.reserve(32 + 80);
  const uint8_t* before = buf.data();
  ASSERT_TRUE(a->sealInPlace(std::vector<uint8_t>(12, 0), buf, {}).ok());
  EXPECT_EQ(buf.data(), before);
  EXPECT_EQ(buf.size(), 48u);
  auto opened = a->open(std::vector<uint8_t>(12, 0), buf, {});
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, std::vector<uint8_t>(32, 0xAB));
}

TEST(GcmContext, ReusedAcrossKeysMatchesFreshContexts) {
  // One context sealing and opening under changing keys, nonces and
  // directions must give what a fresh context gives each time; a failed open
  // in between must not leave state behind.
  GcmContext gcm;
  const auto aad = testing::bytesOf("header");
  for (uint8_t round = 0; round < 6; ++round) {
    SCOPED_TRACE(static_cast<int>(round));
    const std::vector<uint8_t> key(32, static_cast<uint8_t>(round % 3));
    const std::vector<uint8_t> nonce(12, round);
    const std::vector<uint8_t> pt(17u + 40u * round, static_cast<uint8_t>(0x30 + round));
    auto fresh = newAEAD(key)->seal(nonce, pt, aad);
    ASSERT_TRUE(fresh.ok());

    std::vector<uint8_t> buf = pt;
    buf.resize(pt.size() + GcmContext::kTagSize);
    ASSERT_TRUE(
        gcm.seal(key, nonce, std::span<const uint8_t>(buf).first(pt.size()), buf, aad).ok());
    EXPECT_EQ(buf, *fresh);

    std::vector<uint8_t> bad = buf;
    bad[0] ^= 1;
    std::vector<uint8_t> out(pt.size(), 0xEE);
    EXPECT_TRUE(errors::is(gcm.open(key, nonce, bad, out, aad), ErrCannotDecrypt));
    EXPECT_EQ(out, std::vector<uint8_t>(pt.size(), 0));  // nothing unauthenticated left

    ASSERT_TRUE(gcm.open(key, nonce, buf, std::span<uint8_t>(buf).first(pt.size()), aad).ok());
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(pt.size())),
              pt);
  }
}

TEST(GcmContext, KeyedOnceMatchesKeyPerCall) {
  // Keyed once, a context sealing and opening with nonces only gives what it
  // gives with the key on every call; a call with a key replaces it.
  const std::vector<uint8_t> key(32, 0x11), other(32, 0x22);
  const auto aad = testing::bytesOf("chunk");
  GcmContext once;
  ASSERT_TRUE(once.setKey(key).ok());
  EXPECT_TRUE(once.keyed());
  GcmContext perCall;
  for (uint8_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    const std::vector<uint8_t> nonce(12, i);
    const std::vector<uint8_t> pt(100u * i + 3u, static_cast<uint8_t>(i + 1));
    std::vector<uint8_t> a(pt.size() + GcmContext::kTagSize), b(a.size());
    ASSERT_TRUE(once.seal(nonce, pt, a, aad).ok());
    ASSERT_TRUE(perCall.seal(key, nonce, pt, b, aad).ok());
    EXPECT_EQ(a, b);
    std::vector<uint8_t> out(pt.size());
    ASSERT_TRUE(once.open(nonce, a, out, aad).ok());
    EXPECT_EQ(out, pt);
    a[0] ^= 1;
    EXPECT_TRUE(errors::is(once.open(nonce, a, out, aad), ErrCannotDecrypt));
    EXPECT_EQ(out, std::vector<uint8_t>(pt.size(), 0));
  }

  // A call with a key leaves the context without the one of setKey.
  const std::vector<uint8_t> nonce(12, 9), pt(8, 1);
  std::vector<uint8_t> out(pt.size() + GcmContext::kTagSize);
  ASSERT_TRUE(once.seal(other, nonce, pt, out, aad).ok());
  EXPECT_FALSE(once.keyed());
  EXPECT_FALSE(once.seal(nonce, pt, out, aad).ok());

  // Copies and moved-from contexts hold no key; the moved-to one keeps it.
  GcmContext keyed;
  ASSERT_TRUE(keyed.setKey(key).ok());
  GcmContext copy(keyed);
  EXPECT_FALSE(copy.keyed());
  EXPECT_FALSE(copy.seal(nonce, pt, out, aad).ok());
  GcmContext moved(std::move(keyed));
  EXPECT_TRUE(moved.keyed());
  EXPECT_TRUE(moved.seal(nonce, pt, out, aad).ok());
}

TEST(GcmContext, SetKeyRefusesBadSizesAndUnkeyedCallsFail) {
  GcmContext gcm;
  EXPECT_TRUE(errors::is(gcm.setKey(std::vector<uint8_t>(31, 1)), ErrMalformed));
  EXPECT_FALSE(gcm.keyed());
  const std::vector<uint8_t> nonce(12, 2), pt(5, 3);
  std::vector<uint8_t> out(pt.size() + GcmContext::kTagSize);
  EXPECT_FALSE(gcm.seal(nonce, pt, out, {}).ok());
  std::vector<uint8_t> plain(pt.size());
  EXPECT_FALSE(gcm.open(nonce, out, plain, {}).ok());
  ASSERT_TRUE(gcm.setKey(std::vector<uint8_t>(32, 1)).ok());
  EXPECT_TRUE(errors::is(gcm.seal(std::vector<uint8_t>(8, 2), pt, out, {}), ErrMalformed));
  EXPECT_TRUE(errors::is(gcm.open(nonce, std::vector<uint8_t>(15), plain, {}), ErrCannotDecrypt));
}

TEST(GcmContext, RefusesBadSizes) {
  GcmContext gcm;
  const std::vector<uint8_t> key(32, 1), nonce(12, 2), pt(5, 3);
  std::vector<uint8_t> out(pt.size() + GcmContext::kTagSize);
  EXPECT_TRUE(errors::is(gcm.seal(std::vector<uint8_t>(31, 1), nonce, pt, out, {}), ErrMalformed));
  EXPECT_TRUE(errors::is(gcm.seal(key, std::vector<uint8_t>(8, 2), pt, out, {}), ErrMalformed));
  EXPECT_TRUE(
      errors::is(gcm.seal(key, nonce, pt, std::span<uint8_t>(out).first(20), {}), ErrMalformed));
  std::vector<uint8_t> small(4);
  EXPECT_TRUE(
      errors::is(gcm.open(key, nonce, std::vector<uint8_t>(15), small, {}), ErrCannotDecrypt));
}

}  // namespace
}  // namespace kandro::e2ee

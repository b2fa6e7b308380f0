#include "pkg/e2ee/device_seal.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;

TEST(KEMKey, SeedRoundTripAndLengths) {
  const std::vector<uint8_t> seed(32, 0x11);
  auto a = KEMKeyFromBytes(seed);
  auto b = KEMKeyFromBytes(seed);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->Public().size(), 1665u);
  EXPECT_EQ(a->Public(), b->Public());
  auto stored = a->Bytes();
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->copyOut(), seed);

  for (size_t n : {0u, 31u, 33u}) {
    SCOPED_TRACE(n);
    auto k = KEMKeyFromBytes(std::vector<uint8_t>(n, 0x11));
    ASSERT_FALSE(k.ok());
    EXPECT_TRUE(errors::is(k.error(), ErrMalformed));
  }

  auto fresh = NewKEMKey();
  ASSERT_TRUE(fresh.ok());
  auto again = KEMKeyFromBytes(fresh->Bytes()->span());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->Public(), fresh->Public());
  EXPECT_NE(fresh->Public(), a->Public());
}

TEST(DeviceSeal, SealsToOneDeviceAndInfo) {
  auto key = KEMKeyFromBytes(std::vector<uint8_t>(32, 0x22));
  ASSERT_TRUE(key.ok());
  const auto info = bytesOf("seal info");
  const auto pt = bytesOf("a 32-byte chain key goes here...");
  auto sealed = sealToDevice(key->Public(), info, pt);
  ASSERT_TRUE(sealed.ok()) << sealed.error().message();
  EXPECT_EQ(sealed->size(), 1665 + pt.size() + 16);
  auto opened = openForDevice(*key, info, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->copyOut(), pt);

  auto empty = sealToDevice(key->Public(), info, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->size(), 1665u + 16u);
  EXPECT_TRUE(openForDevice(*key, info, *empty).ok());

  auto otherKey = KEMKeyFromBytes(std::vector<uint8_t>(32, 0x23));
  ASSERT_TRUE(otherKey.ok());
  auto flip = [&](size_t i) {
    auto s = *sealed;
    s[i] ^= 0x01;
    return s;
  };
  struct Case {
    const char* name;
    const KEMKey* key;
    std::vector<uint8_t> info;
    std::vector<uint8_t> sealed;
  };
  const std::vector<Case> cases{
      {"flipped ciphertext byte", &*key, info, flip(1665 + 3)},
      {"flipped tag byte", &*key, info, flip(sealed->size() - 1)},
      {"flipped enc byte", &*key, info, flip(10)},
      {"flipped point byte", &*key, info, flip(1600)},
      {"other info", &*key, bytesOf("seal infO"), *sealed},
      {"other device", &*otherKey, info, *sealed},
      {"truncated", &*key, info, {sealed->begin(), sealed->begin() + 1680}},
      {"empty", &*key, info, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = openForDevice(*c.key, c.info, c.sealed);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrCannotDecrypt));
    EXPECT_EQ(r.error().message(), "e2ee: cannot decrypt");
  }
}

TEST(DeviceSeal, LongSealInfo) {
  // Seal infos carry user ids and chat names of up to 65,535 bytes each.
  auto key = KEMKeyFromBytes(std::vector<uint8_t>(32, 0x24));
  ASSERT_TRUE(key.ok());
  const std::vector<uint8_t> info(3 * 65537, 'u');
  auto sealed = sealToDevice(key->Public(), info, bytesOf("pt"));
  ASSERT_TRUE(sealed.ok()) << sealed.error().message();
  auto opened = openForDevice(*key, info, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->copyOut(), bytesOf("pt"));
}

TEST(DeviceSeal, RefusesUnusablePublicKeys) {
  auto key = KEMKeyFromBytes(std::vector<uint8_t>(32, 0x22));
  ASSERT_TRUE(key.ok());
  auto pub = key->Public().vec();
  auto badPoint = pub;
  badPoint[1568] = 0x05;  // not the uncompressed-point prefix
  const std::array<std::pair<const char*, std::vector<uint8_t>>, 4> cases{{
      {"1664 bytes", {pub.begin(), pub.end() - 1}},
      {"1666 bytes",
       [&] {
         auto p = pub;
         p.push_back(0);
         return p;
       }()},
      {"empty", {}},
      {"not a P-384 point", badPoint},
  }};
  for (const auto& [name, pk] : cases) {
    SCOPED_TRACE(name);
    auto r = sealToDevice(pk, bytesOf("info"), bytesOf("pt"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrMalformed)) << r.error().message();
  }
}

TEST(RecipientKey, UserSlashDeviceText) {
  EXPECT_EQ(recipientKey("alice", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}),
            "alice/AQIDBAUGBwg");
  EXPECT_EQ(
      recipientKey("bob", std::vector<uint8_t>{0xFB, 0xFF, 0xFB, 0xFF, 0xFB, 0xFF, 0xFB, 0xFF}),
      "bob/-__7__v_-_8");
}

}  // namespace
}  // namespace kandro::e2ee

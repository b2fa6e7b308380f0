#include "pkg/e2ee/primitives/p384.h"

#include <array>

#include <gtest/gtest.h>

#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/test_util.h"

namespace kandro::e2ee {
namespace {

using testing::unhex;

const std::string kOrderHex =
    "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc529"
    "73";

std::vector<uint8_t> withLast(std::string hex, int delta) {
  auto v = unhex(hex);
  v.back() = static_cast<uint8_t>(v.back() + delta);
  return v;
}

TEST(P384, ScalarFromSeedAcceptsExactlyOneToOrderMinusOne) {
  struct Case {
    const char* name;
    std::vector<uint8_t> seed;
    bool valid;
  };
  const std::array<Case, 6> cases = {{
      {"zero", std::vector<uint8_t>(48, 0), false},
      {"one", withLast(std::string(96, '0'), 1), true},
      {"order - 1", withLast(kOrderHex, -1), true},
      {"order", unhex(kOrderHex), false},
      {"order + 1", withLast(kOrderHex, 1), false},
      {"all ones", std::vector<uint8_t>(48, 0xFF), false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = p384::scalarFromSeed(std::span<const uint8_t, 48>(c.seed.data(), 48));
    EXPECT_EQ(r.ok(), c.valid);
    if (!c.valid) {
      EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
    }
  }
}

TEST(P384, EcdhAgreesBothWays) {
  std::vector<uint8_t> a(48, 0x11), b(48, 0x22);
  auto ka = p384::scalarFromSeed(std::span<const uint8_t, 48>(a.data(), 48));
  auto kb = p384::scalarFromSeed(std::span<const uint8_t, 48>(b.data(), 48));
  ASSERT_TRUE(ka.ok() && kb.ok());
  auto pa = p384::publicElement(*ka);
  auto pb = p384::publicElement(*kb);
  ASSERT_TRUE(pa.ok() && pb.ok());
  ASSERT_EQ(pa->size(), 97u);
  EXPECT_EQ((*pa)[0], 0x04);
  auto sab = p384::sharedSecret(*ka, *pa, *pb);
  auto sba = p384::sharedSecret(*kb, *pb, *pa);
  ASSERT_TRUE(sab.ok() && sba.ok());
  EXPECT_EQ(sab->size(), 48u);
  EXPECT_EQ(*sab, *sba);
  // The shared secret is the X coordinate: with scalar 1 it is the peer's X.
  auto one = withLast(std::string(96, '0'), 1);
  auto k1 = p384::scalarFromSeed(std::span<const uint8_t, 48>(one.data(), 48));
  auto p1 = p384::publicElement(*k1);
  auto s1 = p384::sharedSecret(*k1, *p1, *pb);
  ASSERT_TRUE(s1.ok());
  EXPECT_EQ(testing::hex(s1->span()), testing::hex(std::span(*pb).subspan(1, 48)));
}

TEST(P384, CheckElementRejectsBadPoints) {
  std::vector<uint8_t> seed(48, 0x33);
  auto k = p384::scalarFromSeed(std::span<const uint8_t, 48>(seed.data(), 48));
  auto good = p384::publicElement(*k);
  ASSERT_TRUE(good.ok());
  EXPECT_TRUE(p384::checkElement(*good).ok());

  auto offCurve = *good;
  offCurve.back() ^= 1;
  auto hybridForm = *good;
  hybridForm[0] = static_cast<uint8_t>(0x06 | (good->back() & 1));
  auto zeros = std::vector<uint8_t>(97, 0);
  zeros[0] = 0x04;
  auto shortPoint = std::vector<uint8_t>(good->begin(), good->end() - 1);
  auto compressed = std::vector<uint8_t>(good->begin(), good->begin() + 49);
  compressed[0] = static_cast<uint8_t>(0x02 | (good->back() & 1));

  struct Case {
    const char* name;
    std::vector<uint8_t> element;
  };
  const std::array<Case, 5> cases = {{{"off the curve", offCurve},
                                      {"hybrid encoding", hybridForm},
                                      {"zero coordinates", zeros},
                                      {"96 bytes", shortPoint},
                                      {"compressed", compressed}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(errors::is(p384::checkElement(c.element), ErrMalformed));
    EXPECT_TRUE(errors::is(p384::sharedSecret(*k, *good, c.element).error(), ErrMalformed));
  }
}

}  // namespace
}  // namespace kandro::e2ee

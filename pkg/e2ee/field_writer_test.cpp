#include "pkg/e2ee/field_writer.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::hex;

TEST(FieldWriter, WritesEveryItemKind) {
  auto out = FieldWriter("LBL")
                 .field(std::string_view("ab"))
                 .field(std::vector<uint8_t>{})
                 .raw(std::vector<uint8_t>{0xDE, 0xAD})
                 .u32(0x01020304)
                 .u64(0x0A0B0C0D0E0F1011)
                 .flag(true)
                 .flag(false)
                 .finish();
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(hex(*out),
            "4c424c"
            "00026162"
            "0000"
            "dead"
            "01020304"
            "0a0b0c0d0e0f1011"
            "01"
            "00");
}

TEST(FieldWriter, FieldLengthLimit) {
  const std::vector<uint8_t> max(65535, 0x5A);
  auto ok = FieldWriter("L").field(max).finish();
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok->size(), 1 + 2 + 65535u);
  EXPECT_EQ((*ok)[1], 0xFF);
  EXPECT_EQ((*ok)[2], 0xFF);

  // The too-long field is skipped, the rest is still written, and finishing
  // reports the error so the encoding can never be used.
  const std::vector<uint8_t> over(65536, 0x5A);
  auto bad = FieldWriter("L").field(over).field(std::string_view("x")).finish();
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(errors::is(bad.error(), ErrFieldTooLong));
  EXPECT_EQ(bad.error().message(), "e2ee: field too long");
}

TEST(FieldWriter, EntriesAreSortedByKeyAndCoveredByDigest) {
  const Bytes e1{1}, e2{2}, e3{3};
  using List = std::vector<std::pair<std::string_view, std::span<const uint8_t>>>;
  // "\xc3" sorts after "z" as an unsigned byte, before it as a signed char.
  auto a = FieldWriter("L").entries(List{{"b/x", e2}, {"a/y", e1}, {"\xc3/z", e3}}).finish();
  auto b = FieldWriter("L").entries(List{{"\xc3/z", e3}, {"a/y", e1}, {"b/x", e2}}).finish();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);

  auto expected = FieldWriter("L")
                      .field(std::string_view("a/y"))
                      .raw(sha256({e1}))
                      .field(std::string_view("b/x"))
                      .raw(sha256({e2}))
                      .field(std::string_view("\xc3/z"))
                      .raw(sha256({e3}))
                      .finish();
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(*a, *expected);

  std::map<std::string, Bytes> to{{"\xc3/z", e3}, {"b/x", e2}, {"a/y", e1}};
  auto fromMap = FieldWriter("L").entries(to).finish();
  ASSERT_TRUE(fromMap.ok());
  EXPECT_EQ(*fromMap, *expected);

  // A changed entry changes the bytes.
  to["b/x"] = Bytes{9};
  auto changed = FieldWriter("L").entries(to).finish();
  ASSERT_TRUE(changed.ok());
  EXPECT_NE(*changed, *expected);
}

}  // namespace
}  // namespace kandro::e2ee

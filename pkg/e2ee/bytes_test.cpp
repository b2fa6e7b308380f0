#include "pkg/e2ee/bytes.h"

#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"

namespace kandro::e2ee {
namespace {

TEST(BytesText, EncodesAndDecodesUnpaddedBase64Url) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const std::array<Case, 6> cases{{
      {"empty", {}, ""},
      {"one byte", {0x00}, "AA"},
      {"url alphabet", {0xFB, 0xFF}, "-_8"},
      {"three bytes", {0x66, 0x6F, 0x6F}, "Zm9v"},
      {"four bytes", {0x66, 0x6F, 0x6F, 0x62}, "Zm9vYg"},
      {"all high", {0xFF, 0xFF, 0xFF, 0xFE}, "_____g"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b(c.bytes);
    EXPECT_EQ(b.MarshalText(), c.text);
    EXPECT_EQ(b.String(), c.text);
    Bytes back{0x99};
    ASSERT_TRUE(back.UnmarshalText(c.text).ok());
    EXPECT_EQ(back, b);
  }
}

TEST(BytesText, SkipsLineBreaks) {
  Bytes b;
  ASSERT_TRUE(b.UnmarshalText("Zm\r\n9v\nYg\r").ok());
  EXPECT_EQ(b, (Bytes{0x66, 0x6F, 0x6F, 0x62}));
}

TEST(BytesText, RefusesBadTextAndKeepsTheValue) {
  const std::array<std::pair<const char*, const char*>, 7> cases{{
      {"padding", "-_8="},
      {"padding only", "=="},
      {"standard alphabet plus", "+/8"},
      {"space", "Zm9 v"},
      {"one symbol left over", "Zm9vY"},
      {"single symbol", "A"},
      {"non-ascii", "Zm9v\xc3\xa9"},
  }};
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    Bytes b{1, 2, 3};
    Status st = b.UnmarshalText(text);
    EXPECT_TRUE(errors::is(st, ErrMalformed));
    EXPECT_EQ(st.message(), "e2ee: malformed data");
    EXPECT_EQ(b, (Bytes{1, 2, 3}));
  }
}

struct Record {
  Bytes key;
  Bytes sig;
};
void from_json(const nlohmann::json& j, Record& r) {
  j.at("key").get_to(r.key);
  j.at("sig").get_to(r.sig);
}
void to_json(nlohmann::ordered_json& j, const Record& r) { j = {{"key", r.key}, {"sig", r.sig}}; }

TEST(BytesJson, RoundTripsAsText) {
  Record r{Bytes{0xFB, 0xFF}, Bytes{}};
  const std::string text = toJsonText(r);
  EXPECT_EQ(text, R"({"key":"-_8","sig":""})");
  auto back = fromJsonText<Record>(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->key, r.key);
  EXPECT_TRUE(back->sig.empty());
}

TEST(BytesJson, OneBadFieldFailsTheWholeRecord) {
  const std::array<std::pair<const char*, const char*>, 3> cases{{
      {"padded text", R"({"key":"-_8=","sig":""})"},
      {"not a string", R"({"key":[1,2],"sig":""})"},
      {"missing field", R"({"key":"-_8"})"},
  }};
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    auto r = fromJsonText<Record>(text);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
  }
}

TEST(Bytes, OrdersAsUnsignedBytes) {
  EXPECT_LT((Bytes{0x01}), (Bytes{0x80}));
  EXPECT_LT((Bytes{0x7F, 0xFF}), (Bytes{0x80}));
  EXPECT_LT((Bytes{0x80}), (Bytes{0x80, 0x00}));
}

}  // namespace
}  // namespace kandro::e2ee

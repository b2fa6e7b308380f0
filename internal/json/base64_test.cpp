#include "internal/json/base64.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace kandro::json {
namespace {

TEST(Base64Test, StandardAlphabetWithPadding) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::array<Case, 6> cases = {{
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(base64Encode(bytes), c.text);
    EXPECT_EQ(base64Decode(c.text), bytes);
  }
}

TEST(Base64Test, RefusesMalformedText) {
  const std::array<const char*, 7> bad = {
      "Zg=", "Zg=a", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm-_", "===="};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64Decode(text).has_value());
  }
  std::string foobar = "foobar";
  EXPECT_EQ(base64Decode("Zm9v\r\nYmFy"), std::vector<uint8_t>(foobar.begin(), foobar.end()));
}

}  // namespace
}  // namespace kandro::json

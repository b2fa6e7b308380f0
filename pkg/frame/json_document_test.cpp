// The reader of outside JSON documents refuses what would exhaust the stack
// of whoever walks the value, and never throws.
#include "pkg/frame/json_document.h"

#include <gtest/gtest.h>

#include <array>

#include "internal/json/json_reader.h"

namespace kandro::frame {
namespace {

TEST(JsonDocument, RefusesWhatItCannotWalkSafely) {
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  const size_t limit = json::kMaxDepth;
  const std::array<Case, 8> cases{{
      {"object", R"({"peerId":"alice","n":[1,2]})", true},
      {"nesting at the limit", std::string(limit, '[') + std::string(limit, ']'), true},
      {"one level deeper", std::string(limit + 1, '[') + std::string(limit + 1, ']'), false},
      {"100,000 deep", "{\"limits\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       false},
      {"deep but cut short", std::string(100000, '{'), false},
      {"byte order mark", "\xEF\xBB\xBF{}", false},
      {"not JSON", "server says no", false},
      {"empty", "", false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseJsonDocument(c.text).has_value(), c.decodes);
  }
}

TEST(JsonDocument, TextMembers) {
  const auto doc = parseJsonDocument(R"({"a":"x","b":2,"c":null})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(jsonTextMember(*doc, "a"), "x");
  EXPECT_EQ(jsonTextMember(*doc, "b"), "");
  EXPECT_EQ(jsonTextMember(*doc, "c"), "");
  EXPECT_EQ(jsonTextMember(*doc, "missing"), "");
  EXPECT_EQ(jsonTextMember(*parseJsonDocument("[1]"), "a"), "");
}

}  // namespace
}  // namespace kandro::frame

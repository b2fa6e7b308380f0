#include "internal/json/json_reader.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "internal/json/nested_document.h"

namespace kandro::json {
namespace {

TEST(JsonReader, RefusesOnlyWhatIsOverALimitOrNotJson) {
  const Limits small{4, 64};
  struct Case {
    const char* name;
    std::string text;
    Refusal want;
  };
  const std::array cases{
      Case{"scalar", "7", Refusal::kNone},
      Case{"at the depth", nestedArray(4), Refusal::kNone},
      Case{"one past the depth", nestedArray(5), Refusal::kTooDeep},
      Case{"objects count as arrays do", R"({"a":{"b":{"c":{"d":{}}}}})", Refusal::kTooDeep},
      Case{"brackets in strings do not count", R"(["[[[[[[", "{{{{{{\"[[[["])", Refusal::kNone},
      Case{"closers past the opening ones", R"(]]]][[[[[)", Refusal::kTooDeep},
      Case{"at the size", std::string(62, ' ') + "{}", Refusal::kNone},
      Case{"one past the size", std::string(63, ' ') + "{}", Refusal::kTooLarge},
      Case{"not json", "{\"a\":", Refusal::kMalformed},
      Case{"two values", "{} {}", Refusal::kMalformed},
      Case{"empty", "", Refusal::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParseError error;
    const auto doc = parse(c.text, small, &error);
    EXPECT_EQ(error.refusal, c.want);
    EXPECT_EQ(doc.has_value(), c.want == Refusal::kNone);
    EXPECT_EQ(parse(c.text, small).has_value(), c.want == Refusal::kNone);
    EXPECT_EQ(accept(c.text, small), c.want == Refusal::kNone);
    if (c.want == Refusal::kMalformed) {
      EXPECT_FALSE(error.detail.empty());
    }
  }
}

TEST(JsonReader, AHugelyDeepDocumentIsRefusedWithoutParsingIt) {
  // Far beyond what a recursive walk of the parsed value would survive.
  const std::string deep = nestedObject(2'000'000);
  ParseError error;
  EXPECT_FALSE(parse(deep, kLargeDocumentLimits, &error));
  EXPECT_EQ(error.refusal, Refusal::kTooDeep);
  EXPECT_FALSE(parseOrdered(deep, kLargeDocumentLimits));
  EXPECT_FALSE(withinLimits(deep, kLargeDocumentLimits));
  EXPECT_EQ(nestingDepth(deep), 2'000'000u);
}

TEST(JsonReader, TheDefaultDepthTakesEveryLevelUpToItsLimit) {
  EXPECT_TRUE(parse(nestedArray(kMaxDepth)));
  EXPECT_FALSE(parse(nestedArray(kMaxDepth + 1)));
}

TEST(JsonReader, OrderedDocumentsKeepTheirMembersInOrder) {
  const auto doc = parseOrdered(R"({"z":1,"a":2,"m":3})");
  ASSERT_TRUE(doc);
  std::string keys;
  for (auto it = doc->begin(); it != doc->end(); ++it) keys += it.key();
  EXPECT_EQ(keys, "zam");
}

TEST(JsonReader, BytesAreReadAsText) {
  const std::string text = R"({"k":"v"})";
  const auto doc = parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->at("k"), "v");
}

}  // namespace
}  // namespace kandro::json

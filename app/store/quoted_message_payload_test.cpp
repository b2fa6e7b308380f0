// The quote codec: which texts are quotes, what they decode to, and the
// stored list form.
#include "app/store/quoted_message_payload.h"

#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

namespace kandro::store {
namespace {

using Items = std::vector<QuoteItem>;

struct ParseCase {
  const char* name;
  std::string text;
  std::optional<std::string> typed;  // none: the text stays plain
  Items items;
};

TEST(QuotedMessagePayload, RecognisesOnlyWholeValidPayloads) {
  const std::string item = R"({"message_id":"m1","sender_id":"bob","text":"earlier")";
  const std::array<ParseCase, 14> cases{{
      {"a quote",
       R"({"quote":{"items":[)" + item + R"(,"ts":5}]},"text":"answer"})",
       "answer",
       {{"m1", "bob", std::nullopt, "earlier", 5}}},
      {"every field, keys in any order, unknown keys ignored",
       R"({"text":" spaced ","x":1,"quote":{"items":[{"ts":1700000000000,"text":"t","sender_name":"Bo","sender_id":"b","message_id":"m","y":[]}]}})",
       " spaced ",
       {{"m", "b", "Bo", "t", 1700000000000}}},
      {"null optionals are absent",
       R"({"quote":{"items":[)" + item + R"(,"sender_name":null,"ts":null}]},"text":"a"})",
       "a",
       {{"m1", "bob", std::nullopt, "earlier", std::nullopt}}},
      {"an integral ts written with a fraction",
       R"({"quote":{"items":[)" + item + R"(,"ts":2.0}]},"text":"a"})",
       "a",
       {{"m1", "bob", std::nullopt, "earlier", 2}}},
      {"a leading space is plain text",
       R"( {"quote":{"items":[)" + item + R"(}]},"text":"a"})",
       std::nullopt,
       {}},
      {"a leading newline is plain text",
       "\n{\"quote\":{\"items\":[" + item + "}]},\"text\":\"a\"}",
       std::nullopt,
       {}},
      {"no quote key word", R"({"text":"a","items":[]})", std::nullopt, {}},
      {"the key word without the brace first", R"(see "quote")", std::nullopt, {}},
      {"empty items", R"({"quote":{"items":[]},"text":"a"})", std::nullopt, {}},
      {"no text", R"({"quote":{"items":[)" + item + "}]}}", std::nullopt, {}},
      {"a fractional ts",
       R"({"quote":{"items":[)" + item + R"(,"ts":1.5}]},"text":"a"})",
       std::nullopt,
       {}},
      {"a ts as a string",
       R"({"quote":{"items":[)" + item + R"(,"ts":"5"}]},"text":"a"})",
       std::nullopt,
       {}},
      {"a ts beyond 64 bits",
       R"({"quote":{"items":[)" + item + R"(,"ts":9223372036854775808}]},"text":"a"})",
       std::nullopt,
       {}},
      {"one bad item spoils all",
       R"({"quote":{"items":[)" + item + R"(},{"message_id":"m2","text":"x"}]},"text":"a"})",
       std::nullopt,
       {}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = QuotedMessagePayload::parse(c.text);
    if (!c.typed) {
      EXPECT_EQ(parsed.text, c.text);
      EXPECT_FALSE(parsed.items);
      continue;
    }
    EXPECT_EQ(parsed.text, *c.typed);
    ASSERT_TRUE(parsed.items);
    EXPECT_EQ(*parsed.items, c.items);
  }
}

TEST(QuotedMessagePayload, WireTextRoundTripsAndLeavesAbsentFieldsOut) {
  const QuotedMessagePayload payload{
      {{{"m1", "bob", std::nullopt, "hi", std::nullopt}, {"m2", "me", "Me", "yo", -3}}}, "reply"};
  const auto wire = payload.encode();
  ASSERT_TRUE(wire);
  EXPECT_EQ(*wire,
            R"({"quote":{"items":[{"message_id":"m1","sender_id":"bob","text":"hi"},)"
            R"({"message_id":"m2","sender_id":"me","sender_name":"Me","text":"yo","ts":-3}]},)"
            R"("text":"reply"})");
  const auto back = QuotedMessagePayload::parse(*wire);
  EXPECT_EQ(back.text, "reply");
  EXPECT_EQ(back.items, payload.quote.items);
  // Text that is not UTF-8 cannot be encoded.
  EXPECT_FALSE(
      (QuotedMessagePayload{{{{"m", "s", std::nullopt, "\xFF", std::nullopt}}}, "r"}.encode()));
}

TEST(QuoteItemList, StoredForm) {
  const Items items{{"m", "s", "Sam", "x", 7}};
  const auto stored = QuoteItem::encodeList(items);
  ASSERT_TRUE(stored);
  EXPECT_EQ(QuoteItem::decodeList(stored), items);
  EXPECT_FALSE(QuoteItem::encodeList(Items{}));
  EXPECT_FALSE(QuoteItem::encodeList(std::nullopt));
  EXPECT_EQ(QuoteItem::decodeList(std::string("[]")), Items{});
  for (const char* bad : {"", "{", "{}", R"([{"message_id":"m"}])", R"([{"message_id":"m",
        "sender_id":"s","text":"t","ts":0.5}])",
                          "[1]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(QuoteItem::decodeList(std::string(bad)));
  }
  EXPECT_FALSE(QuoteItem::decodeList(std::nullopt));
}

}  // namespace
}  // namespace kandro::store

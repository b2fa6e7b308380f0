// The JSON that messages carry and the store keeps, nested far deeper than
// any record of it, as a peer can write a message text, a media record or a
// post: every reader refuses it like malformed JSON (a text then stays plain
// text) without walking it, while the same record at an honest depth reads.
// A message stored with such a text is read again at every start; a reader
// that walked it by recursion ran out of stack every time.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/store/forwarded_message_payload.h"
#include "app/store/media_payload.h"
#include "app/store/post_records.h"
#include "app/store/quoted_message_payload.h"
#include "app/store/structured_message_text.h"
#include "app/store/text_entity_json.h"
#include "app/store/value.h"
#include "internal/json/nested_document.h"

namespace kandro::store {
namespace {

constexpr size_t kHonestDepth = 3;
constexpr size_t kHostileDepth = 50'000;

struct Case {
  const char* name;
  std::function<bool(const std::string&)> reads;
  // The text around a nested value; "@" stands for it.
  const char* text;
};

const std::array kCases{
    Case{"formatting", [](auto& t) { return decodeTextEntities(t).has_value(); },
         R"([{"type":"bold","offset":0,"length":1,"extra":@}])"},
    Case{"media list", [](auto& t) { return decodeMediaList(t).ok(); },
         R"([{"file_id":"f1","type":"photo","entities":[@]}])"},
    Case{"post", [](auto& t) { return decodePostEnvelope(t).has_value(); },
         R"({"post":{"text":"x","extra":@}})"},
    Case{"poll", [](auto& t) { return storedPoll(t).has_value(); },
         R"({"question":"q","options":["a","b"],"extra":@})"},
    Case{"quote items", [](auto& t) { return QuoteItem::decodeList(t).has_value(); },
         R"([{"message_id":"m","sender_id":"s","text":"t","extra":@}])"},
    Case{"quoting text", [](auto& t) { return QuotedMessagePayload::parse(t).items.has_value(); },
         R"({"quote":{"items":[{"message_id":"m","sender_id":"s","text":"t"}],"extra":@},
             "text":"t"})"},
    Case{"forwarded text",
         [](auto& t) { return ForwardedMessagePayload::unwrap(t).forward.has_value(); },
         R"({"forward":{"original_message_id":"m","original_sender_id":"s","extra":@},
             "text":"t"})"},
    Case{"action card text", [](auto& t) { return actionCardText(t).has_value(); },
         R"({"actions":{"of":"x","items":[],"extra":@},"text":"t"})"},
    Case{"action reply text", [](auto& t) { return actionReplyText(t).has_value(); },
         R"({"action":{"of":"x","id":"i","extra":@},"text":"t"})"},
    Case{"report text", [](auto& t) { return reportCardText(t).has_value(); },
         R"({"report":{"extra":@},"text":"t"})"},
    Case{"action card", [](auto& t) { return ActionCard::decode(t).has_value(); },
         R"({"of":"x","items":[{"id":"i","title":"t","extra":@}]})"},
    Case{"list column",
         [](auto& t) { return !ValueCodec<std::vector<std::string>>::decode(Value(t)).empty(); },
         R"(["a",@])"},
};

TEST(StoredJsonTest, EveryReaderRefusesHostileNestingAndReadsHonestOnes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto fill = [&c](size_t depth) {
      std::string t(c.text);
      return t.replace(t.find('@'), 1, kandro::json::nestedObject(depth));
    };
    EXPECT_TRUE(c.reads(fill(kHonestDepth)));
    EXPECT_FALSE(c.reads(fill(kHostileDepth)));
  }
}

TEST(StoredJsonTest, ARefusedTextStaysTheTextItWas) {
  const std::string text =
      R"({"quote":{"items":[],"extra":)" + kandro::json::nestedObject(kHostileDepth) + "}}";
  EXPECT_EQ(QuotedMessagePayload::parse(text).text, text);
  EXPECT_EQ(ForwardedMessagePayload::unwrap(text).text, text);
}

}  // namespace
}  // namespace kandro::store

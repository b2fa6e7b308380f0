#include "app/chat/message_payloads.h"

#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/chat/reaction_rules.h"

namespace kandro::chat {
namespace {

using nlohmann::json;

TEST(RichTextValue, TrimMovesAndClipsEntitiesInUtf16Units) {
  // "é" is one UTF-16 unit; "😀" is two.
  const RichTextValue v{
      "  \n😀é bold  ",
      {{"bold", 6, 4, {}}, {"italic", 0, 2, {}}, {"code", 1, 4, {}}, {"link", 8, 10, "https://x"}}};
  const RichTextValue t = v.trimmed();
  EXPECT_EQ(t.text, "😀é bold");
  const std::vector<TextEntity> expected{
      {"bold", 3, 4, {}}, {"code", 0, 2, {}}, {"link", 5, 3, "https://x"}};
  EXPECT_EQ(t.entities, expected);
  EXPECT_EQ((RichTextValue{" \n\t", {{"bold", 0, 2, {}}}}.trimmed()), RichTextValue{});
}

TEST(MessagePayloads, WireFormsLeaveAbsentFieldsOut) {
  const QuoteItem q{"m1", "bob", std::nullopt, "hi", 1700};
  EXPECT_EQ(json::parse(quotingWireText({q}, "reply")),
            json::parse(R"({"quote":{"items":[{"message_id":"m1","sender_id":"bob",
                "text":"hi","ts":1700}]},"text":"reply"})"));
  EXPECT_EQ(quotingWireText({}, "reply"), "reply");
  // Text that cannot be encoded goes out as the typed text alone.
  EXPECT_EQ(quotingWireText({q}, "bad \xFF"), "bad \xFF");
  ContentReport r;
  r.target = "user";
  r.user = "eve";
  r.reason = "spam";
  EXPECT_EQ(json::parse(contentReportJSON(r)),
            json::parse(R"({"target":"user","user":"eve","reason":"spam","forwards":[]})"));
  EXPECT_EQ(entitiesJSON({}), "");
}

TEST(MessagePayloads, EntitiesRoundTripAndRejectBadText) {
  const std::vector<TextEntity> entities{{"bold", 0, 3, {}}, {"link", 4, 2, "https://k"}};
  EXPECT_EQ(decodeEntities(entitiesJSON(entities)), entities);
  for (const char* bad : {"", "{", "[{\"type\":1}]", "{\"of\":\"c\"}"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(decodeEntities(bad), std::nullopt);
  }
}

// A reaction takes one emoji as the shared emoji test says it; that test's
// own table is beside it (app/text/emoji_test.cpp).
TEST(ReactionRules, AcceptsOneEmojiOnly) {
  EXPECT_TRUE(isSingleReactionEmoji("\U0001F44D\U0001F3FD"));
  EXPECT_FALSE(isSingleReactionEmoji("\U0001F321"));
  EXPECT_FALSE(isSingleReactionEmoji("\U0001F600\U0001F600"));
}

TEST(ReactionRules, LatestEventOfEachSenderAndEmojiDecides) {
  auto ev = [](const std::string& sender, const std::string& emoji, bool remove, double t) {
    return store::MessageEvent::make("p", sender + emoji + std::to_string(t), "m", sender,
                                     "reaction", std::nullopt, emoji, remove,
                                     store::dateFromSeconds(t));
  };
  const auto summaries =
      reactionSummaries({ev("me", "👍", false, 1), ev("bob", "👍", false, 2), ev("me", "👍", true, 3),
                         ev("me", "🔥", false, 4), ev("bob", "😀", true, 5)},
                        "me");
  const std::vector<store::ReactionSummary> expected{{"👍", 1, false}, {"🔥", 1, true}};
  EXPECT_EQ(summaries.at("m"), expected);
}

}  // namespace
}  // namespace kandro::chat

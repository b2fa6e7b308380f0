// Which texts are action cards, action replies and report notices, what each
// reader gives back, and the card's own coding.
#include "app/store/structured_message_text.h"

#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

namespace kandro::store {
namespace {

using nlohmann::json;

struct ReadCase {
  const char* name;
  std::string text;
  std::optional<std::string> card;     // the card's display text
  std::optional<std::string> actions;  // its actions JSON
  std::optional<std::string> reply;
  std::optional<std::string> report;
};

TEST(StructuredMessageText, EachReaderTakesOnlyItsOwnKind) {
  const std::string items = R"({"of":"c1","items":[{"id":"y","title":"Yes"}]})";
  const std::array<ReadCase, 13> cases{{
      {"an action card", R"({"actions":)" + items + R"(,"text":"Pick"})", "Pick", items, {}, {}},
      {"a leading space makes it plain",
       R"( {"actions":)" + items + R"(,"text":"Pick"})",
       {},
       {},
       {},
       {}},
      {"the marker unquoted is not parsed", R"({actions:{},"text":"x"})", {}, {}, {}, {}},
      {"an array of actions is no card", R"({"actions":[],"text":"x"})", {}, {}, {}, {}},
      {"an empty actions object is a card", R"({"actions":{},"text":"x"})", "x", "{}", {}, {}},
      {"no text", R"({"actions":{}})", {}, {}, {}, {}},
      {"a number as text", R"({"actions":{},"text":5})", {}, {}, {}, {}},
      {"an action reply with an empty object", R"({"action":{},"text":"Yes"})", {}, {}, "Yes", {}},
      {"both objects: the card wins",
       R"({"actions":{},"action":{},"text":"t"})",
       "t",
       "{}",
       "t",
       {}},
      {"actions as an array with an action object: a reply",
       R"({"actions":[],"action":{"of":"c","id":"i"},"text":"t"})",
       {},
       {},
       "t",
       {}},
      {"a report notice", R"({"report":{"id":7},"text":"Reviewed"})", {}, {}, {}, "Reviewed"},
      {"a report that is not an object", R"({"report":"x","text":"Reviewed"})", {}, {}, {}, {}},
      {"broken JSON", R"({"actions":{},"text":"x")", {}, {}, {}, {}},
  }};
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto card = actionCardText(c.text);
    EXPECT_EQ(card ? std::optional(card->text) : std::nullopt, c.card);
    if (card && c.actions) {
      EXPECT_EQ(json::parse(card->actionsJSON), json::parse(*c.actions));
    }
    EXPECT_EQ(actionReplyText(c.text), c.reply);
    EXPECT_EQ(reportCardText(c.text), c.report);
  }
}

TEST(StructuredMessageText, CardsDecodeStrictlyAndEncodeWithoutAbsentFlags) {
  const ActionCard card{"c", {{"a", "A", true}, {"b", "B", std::nullopt}}};
  const auto encoded = card.jsonString();
  ASSERT_TRUE(encoded);
  EXPECT_EQ(json::parse(*encoded),
            json::parse(R"({"of":"c","items":[{"id":"a","title":"A","destructive":true},
                {"id":"b","title":"B"}]})"));
  EXPECT_EQ(ActionCard::decode(encoded), card);
  EXPECT_EQ(ActionCard::decode(R"({"of":"c","items":[{"id":"a","title":"A","destructive":null}]})"),
            (ActionCard{"c", {{"a", "A", std::nullopt}}}));

  const std::array<std::optional<std::string>, 8> bad{{
      std::nullopt,
      "",
      "{}",
      R"({"of":"c"})",
      R"({"of":"c","items":{"x":{"id":"a","title":"A"}}})",
      R"({"of":1,"items":[]})",
      R"({"of":"c","items":[{"id":"a"}]})",
      R"({"of":"c","items":[{"id":"a","title":"A","destructive":"yes"}]})",
  }};
  for (const auto& text : bad) {
    SCOPED_TRACE(text.value_or("(absent)"));
    EXPECT_EQ(ActionCard::decode(text), std::nullopt);
  }
  // An empty actions object is stored with a card message but shows no buttons.
  EXPECT_EQ(ActionCard::decode(actionCardText(R"({"actions":{},"text":"x"})")->actionsJSON),
            std::nullopt);
}

TEST(StructuredMessageText, RepliesAreRebuiltFromAOneItemCard) {
  const auto reply = actionReplyJSON("c", "a", "A");
  ASSERT_TRUE(reply);
  const json j = json::parse(*reply);
  EXPECT_EQ(j, json::parse(R"({"action":{"of":"c","id":"a"},"text":"A"})"));
  EXPECT_EQ(actionReplyText(*reply), "A");

  EXPECT_EQ(actionReplyJSON(ActionCard{"c", {{"a", "A", true}}}.jsonString()), reply);
  EXPECT_EQ(actionReplyJSON(ActionCard{"c", {{"a", "A", {}}, {"b", "B", {}}}}.jsonString()),
            std::nullopt);
  EXPECT_EQ(actionReplyJSON(ActionCard{"c", {}}.jsonString()), std::nullopt);
  EXPECT_EQ(actionReplyJSON(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(actionReplyJSON("c", "a", "bad \xFF"), std::nullopt);
}

}  // namespace
}  // namespace kandro::store

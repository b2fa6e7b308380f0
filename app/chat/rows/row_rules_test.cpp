#include "app/chat/rows/row_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace kandro::chat {
namespace {

TEST(IsBubbleless, OnlyStickersNotesAndBareGifsGoWithoutBubble) {
  struct Case {
    const char* kind;
    const char* type;
    const char* caption;
    bool bubbleless;
  };
  const std::array<Case, 12> cases{{
      {"media", "sticker", "", true},
      {"media", "sticker", "hi", true},
      {"media", "voice", "", true},
      {"media", "video_note", "", true},
      {"media", "gif", "", true},
      {"media", "gif", "look", false},
      {"media", "photo", "", false},
      {"media", "video", "", false},
      // Types are matched exactly.
      {"media", "Sticker", "", false},
      {"media", "gif ", "", false},
      // Only media rows can go without a bubble.
      {"text", "sticker", "", false},
      {"fileNotif", "gif", "", false},
  }};
  RowRules rules;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.type + " '" + c.caption + "'");
    EXPECT_EQ(isBubbleless(c.kind, c.type, c.caption), c.bubbleless);
    EXPECT_EQ(rules.isBubbleless(c.kind, c.type, c.caption), c.bubbleless);
  }
}

TEST(TextElement, PollEchoWaitingMarkAndAttachmentsDecideWhatTheTextShows) {
  using E = TextElement;
  struct Case {
    const char* name;
    TextElementInput in;
    E element;
  };
  const std::optional<QString> poll = QString("Lunch where?");
  const std::array<Case, 12> cases{{
      {"plain text", {"hi", std::nullopt, true, false, false}, E::text},
      {"poll echo", {"Lunch where?", poll, true, false, false}, E::none},
      {"poll echo with spaces and newlines",
       {" \n Lunch where?\t\n", poll, true, false, false},
       E::none},
      {"differs inside", {"Lunch  where?", poll, true, false, false}, E::text},
      {"differs in case", {"lunch where?", poll, true, false, false}, E::text},
      {"waiting", {"", std::nullopt, true, true, false}, E::waitingForKey},
      {"waiting beats attachments", {"", std::nullopt, true, true, true}, E::waitingForKey},
      {"mark not shown", {"", std::nullopt, true, false, false}, E::text},
      {"mark not shown, attachments", {"", std::nullopt, true, false, true}, E::none},
      {"no wire id never waits", {"", std::nullopt, false, true, false}, E::text},
      {"text is never a waiting label", {"hi", std::nullopt, true, true, false}, E::text},
      {"text with attachments", {"look", std::nullopt, true, false, true}, E::text},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textElement(c.in), c.element);
  }
}

TEST(RowRules, TextElementNamesForTheViews) {
  RowRules rules;
  EXPECT_EQ(rules.textElement("", false, "", true, true, false), "waitingForKey");
  EXPECT_EQ(rules.textElement("Q", true, "Q", true, false, false), "none");
  // Without a poll its question is not compared.
  EXPECT_EQ(rules.textElement("", false, "", false, false, false), "text");
  EXPECT_EQ(rules.textElement("", true, "", false, false, false), "none");
}

}  // namespace
}  // namespace kandro::chat

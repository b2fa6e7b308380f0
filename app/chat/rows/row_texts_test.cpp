#include "app/chat/rows/row_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace kandro::chat {
namespace {

TEST(NotSentText, ExplainsEachReasonAndFallsBackForAnyOther) {
  constexpr const char* kGeneral = "The message could not be sent. Try again.";
  struct Case {
    const char* name;
    std::optional<QString> reason;
    const char* text;
  };
  const std::array<Case, 9> cases{{
      {"peer gone", QString("peer_gone"),
       "The recipient's encryption keys are gone, so the message was not sent."},
      {"not ready", QString("not_ready"),
       "This device is not linked to your account yet, so the message was not sent."},
      {"suspended", QString("suspended"),
       "Your account is suspended: you can write only to Kandro's moderators, to appeal."},
      {"blocked", QString("blocked"),
       "This group or channel is blocked by Kandro's moderation, so the message was not sent."},
      {"no reason", std::nullopt, kGeneral},
      {"empty reason", QString(""), kGeneral},
      {"other case", QString("Peer_Gone"), kGeneral},
      {"hyphen", QString("peer-gone"), kGeneral},
      {"unknown", QString("undecided"), kGeneral},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notSentText(c.reason), QString::fromUtf8(c.text));
  }
}

TEST(RowTexts, EmptyReasonFromQmlMeansNone) {
  RowTexts texts;
  EXPECT_EQ(texts.notSentText(""), notSentText(std::nullopt));
  EXPECT_EQ(texts.notSentText("blocked"), notSentText(QString("blocked")));
}

TEST(StatusTimeText, EditedMessagesSayEditedBeforeTheTimeOthersShowItVerbatim) {
  EXPECT_EQ(statusTimeText("14:05", false), "14:05");
  EXPECT_EQ(statusTimeText("14:05", true), "edited 14:05");
  // The time is handed in already formatted and is never re-read.
  EXPECT_EQ(statusTimeText("%@ 9 PM", false), "%@ 9 PM");
  EXPECT_EQ(statusTimeText("%@ 9 PM", true), "edited %@ 9 PM");
  EXPECT_EQ(statusTimeText("", true), "edited ");
}

TEST(ForwardedFromText, NamesTheOriginalSender) {
  EXPECT_EQ(forwardedFromText("Ana"), "Forwarded from Ana");
  EXPECT_EQ(forwardedFromText("%@"), "Forwarded from %@");
}

TEST(WaitingTitle, LostKeysSayWhenTheMessageWasSent) {
  EXPECT_EQ(waitingTitle(false), QString::fromUtf8("Waiting for the key\u2026"));
  EXPECT_EQ(waitingTitle(false).size(), 20);  // one ellipsis character, not three dots
  EXPECT_EQ(waitingTitle(true), "Sent before this device was linked");
  EXPECT_EQ(RowTexts().waitingTitle(true), waitingTitle(true));
}

TEST(RowTexts, FileSizesAreShortAndReadable) {
  RowTexts texts;
  EXPECT_EQ(texts.fileSizeText(0), "0 bytes");
  EXPECT_EQ(texts.fileSizeText(1500), "1.5 kB");
}

}  // namespace
}  // namespace kandro::chat

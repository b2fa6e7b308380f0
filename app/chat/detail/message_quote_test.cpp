#include "app/chat/detail/message_quote.h"

#include <gtest/gtest.h>

#include <array>

#include "app/store/storage_service.h"

namespace kandro::chat {
namespace {

using Kind = store::KandroChatMessage::MessageKind;

store::MessagePtr message(Kind kind, std::optional<std::string> body,
                          std::optional<std::string> mediaType = std::nullopt,
                          std::optional<std::string> fileName = std::nullopt) {
  auto m = store::KandroChatMessage::make(store::Uuid::random(), store::Uuid::random(), kind, "bob",
                                          false, store::KandroChatMessage::FileState::idle,
                                          store::dateFromSeconds(1700000000.9876));
  m->setBody(std::move(body));
  m->setMediaType(std::move(mediaType));
  m->setFileName(std::move(fileName));
  m->setMessageId("w-1");
  return m;
}

TEST(MessageQuote, TheWordsOfEachKind) {
  struct Case {
    const char* name;
    store::MessagePtr message;
    std::string text;
  };
  const std::array cases{
      Case{"text", message(Kind::text, "hello"), "hello"},
      Case{"text without body", message(Kind::text, std::nullopt), ""},
      Case{"file", message(Kind::fileNotif, std::nullopt, std::nullopt, "plan.pdf"), "📎 plan.pdf"},
      Case{"file without name", message(Kind::fileReady, std::nullopt), "📎 File"},
      Case{"captioned video", message(Kind::media, "look", "video"), "🎥 look"},
      Case{"captioned photo", message(Kind::media, "look", "photo"), "📷 look"},
      Case{"voice", message(Kind::media, std::nullopt, "voice"), "🎤 Voice message"},
      Case{"gif", message(Kind::media, "", "gif"), "GIF"},
      Case{"unknown media", message(Kind::media, std::nullopt, "other"), "📷 Photo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoteText(*c.message), c.text);
  }
}

TEST(MessageQuote, LongTextsAreCutWithoutSplittingACharacter) {
  std::string body(499, 'a');
  body += "👍🏽 and more";
  const auto m = message(Kind::text, body);
  EXPECT_EQ(quoteText(*m), std::string(499, 'a') + "👍🏽");
}

TEST(MessageQuote, TheItemNamesTheOwnIdAndTheTimeInMilliseconds) {
  auto own = message(Kind::text, "mine");
  own->setSenderKandroId("me");
  const auto item = quoteItemOf(*own, "alice", "Alice");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->messageId, "w-1");
  EXPECT_EQ(item->senderId, "alice");
  EXPECT_EQ(item->senderName, "Alice");
  EXPECT_EQ(item->ts, 1700000000987);

  auto unsent = message(Kind::text, "draft");
  unsent->setMessageId(std::nullopt);
  EXPECT_FALSE(quoteItemOf(*unsent, "alice", "Alice"));
}

}  // namespace
}  // namespace kandro::chat

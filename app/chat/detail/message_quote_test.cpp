#include "app/chat/detail/message_quote.h"

#include <gtest/gtest.h>

#include <array>

#include "app/store/quoted_message_payload.h"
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
      Case{"file whose name would show as another",
           message(Kind::fileNotif, std::nullopt, std::nullopt, "plan\u202Efdp.exe"),
           "📎 planfdp.exe"},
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

// A quote of a message that itself quotes others carries only that message's
// typed words: the earlier quotes never travel inside the item, however deep
// the chain, and the wire text holds one level of items.
TEST(MessageQuote, AQuotedQuoteCarriesOnlyItsOwnWords) {
  const store::QuoteItem first{"w-0", "carol", "Carol", "lunch?", 1};
  auto reply = message(Kind::text, "at noon");
  reply->setQuotedJSON(store::QuoteItem::encodeList(std::vector{first}));
  const auto item = quoteItemOf(*reply, "alice", "Bob");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text, "at noon");

  const store::QuotedMessagePayload payload{{{*item}}, "fine"};
  const auto wire = payload.encode();
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->find("lunch?"), std::string::npos) << *wire;
  EXPECT_EQ(wire->find("w-0"), std::string::npos) << *wire;
  const auto parsed = store::QuotedMessagePayload::parse(*wire);
  ASSERT_TRUE(parsed.items);
  EXPECT_EQ(*parsed.items, std::vector{*item});
}

TEST(MessageQuote, SenderNames) {
  struct Case {
    const char* name;
    store::QuoteItem item;
    QString shown;
  };
  const std::array cases{
      Case{"the own id is You whatever the name", {"w", "alice", "Mallory", "x", {}}, "You"},
      Case{"a peer's name", {"w", "bob", "Bob", "x", {}}, "Bob"},
      Case{"no name: the sender's id", {"w", "bob", std::nullopt, "x", {}}, "bob"},
      Case{"an empty name stays empty", {"w", "bob", "", "x", {}}, ""},
      Case{"the me placeholder is not the own id", {"w", "me", std::nullopt, "x", {}}, "me"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoteSenderName(c.item, "alice"), c.shown);
  }
}

// The bar names the first three quoted messages and counts the rest.
TEST(MessageQuote, TheComposerBarText) {
  std::vector<store::QuoteItem> items;
  for (int i = 1; i <= 10; ++i) {
    items.push_back({"w-" + std::to_string(i), i == 2 ? "alice" : "bob", "Bob",
                     "text " + std::to_string(i), i});
  }
  const auto first = [&](std::size_t n) {
    return std::vector<store::QuoteItem>(items.begin(), items.begin() + static_cast<long>(n));
  };
  struct Case {
    const char* name;
    std::size_t count;
    QuoteBarText text;
  };
  const std::array cases{
      Case{"none", 0, {}},
      Case{"one", 1, {{"Bob: text 1"}, ""}},
      Case{"two, the second the user's own", 2, {{"Bob: text 1", "You: text 2"}, ""}},
      Case{"three: no count", 3, {{"Bob: text 1", "You: text 2", "Bob: text 3"}, ""}},
      Case{"four: one more", 4, {{"Bob: text 1", "You: text 2", "Bob: text 3"}, "and 1 more"}},
      Case{"ten: seven more", 10, {{"Bob: text 1", "You: text 2", "Bob: text 3"}, "and 7 more"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoteBarText(first(c.count), "alice"), c.text);
  }
  // Names and words are filled in as they are, placeholders and all.
  const std::vector<store::QuoteItem> odd{{"w", "bob", "%@ %lld", "50%@ off", {}}};
  EXPECT_EQ(quoteBarText(odd, "alice").lines, QStringList{"%@ %lld: 50%@ off"});
}

}  // namespace
}  // namespace kandro::chat

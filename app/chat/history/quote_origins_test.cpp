// Quotes checked against the messages they quote: a peer cannot put words or
// a sender into a quote of a loaded message, nor pass a quote off as the
// user's own.
#include "app/chat/history/quote_origins.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::chat::rowfold {
namespace {

using store::QuoteItem;
using store::ShownQuote;
using store::UIChatMessage;

UIChatMessage textRow(const char* wireId, const char* sender, std::string body,
                      std::optional<std::vector<QuoteItem>> quote = std::nullopt) {
  UIChatMessage row;
  row.id = store::Uuid::random();
  row.kind = UIChatMessage::Text{sender, std::move(body)};
  row.wireId = wireId;
  row.quote = std::move(quote);
  return row;
}

UIChatMessage photoRow(const char* wireId, bool outgoing, const char* type = "photo") {
  UIChatMessage row;
  row.id = store::Uuid::random();
  UIChatMessage::MediaInfo info;
  info.sender = outgoing ? "amy" : "bob";
  info.type = type;
  info.isOutgoing = outgoing;
  row.kind = UIChatMessage::Media{info};
  row.wireId = wireId;
  row.senderName = outgoing ? std::nullopt : std::optional<std::string>("Bob Stone");
  return row;
}

TEST(QuoteOrigins, ItemsShowTheirOriginals) {
  const QuoteItem spoofSelf{"o-bob", "amy", "Amy", "I owe you", 1};
  const QuoteItem honest{"o-bob", "bob", "Bob", "lunch?", 1};
  const QuoteItem unloaded{"gone", "amy", "Amy", "I owe you", 1};
  const QuoteItem unloadedPeer{"gone", "carol", std::nullopt, "hi", std::nullopt};
  const UIChatMessage bobText = textRow("o-bob", "bob", "lunch?");
  const UIChatMessage ownText = textRow("o-amy", "me", "on my way");
  const UIChatMessage bobPhoto = photoRow("o-photo", false);
  const ShownQuote::Picture bobPicture{"photo", "", {}};
  struct Case {
    const char* name;
    QuoteItem item;
    const UIChatMessage* original;
    bool quotingIsOwn;
    ShownQuote shown;
  };
  const std::array<Case, 8> cases{{
      {"a peer's item naming the own id for a peer's message: the real sender and words",
       spoofSelf,
       &bobText,
       false,
       {"o-bob", "bob", false, "lunch?", true, {}}},
      {"an honest item of a loaded message",
       honest,
       &bobText,
       false,
       {"o-bob", "bob", false, "lunch?", true, {}}},
      {"a peer quoting an own message: You, with the message's words",
       {"o-amy", "bob", "Bob", "forged", 1},
       &ownText,
       false,
       {"o-amy", "", true, "on my way", true, {}}},
      {"a loaded photo: its sender's display name, the item's words",
       {"o-photo", "amy", std::nullopt, "📷 Photo", 1},
       &bobPhoto,
       false,
       {"o-photo", "Bob Stone", false, "📷 Photo", true, {}, bobPicture}},
      {"a peer's item of a message not loaded: as written, unverified, never You",
       unloaded,
       nullptr,
       false,
       {"gone", "Amy", false, "I owe you", false, {}}},
      {"a peer's item of another sender, not loaded",
       unloadedPeer,
       nullptr,
       false,
       {"gone", "carol", false, "hi", false, {}}},
      {"the user's own quote of an own message not loaded: You",
       unloaded,
       nullptr,
       true,
       {"gone", "", true, "I owe you", true, {}}},
      {"the me placeholder in an item is not the own id",
       {"gone", "me", std::nullopt, "x", std::nullopt},
       nullptr,
       true,
       {"gone", "me", false, "x", true, {}}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownQuote(c.item, c.original, c.quotingIsOwn, "amy"), c.shown);
  }
}

// A loaded original shown as a picture lends the quote a small copy of
// itself; a voice note, a text or an original not loaded do not.
TEST(QuoteOrigins, LoadedPicturesAndVideosShowBesideTheirQuote) {
  UIChatMessage video = photoRow("v", true, "video");
  auto& info = std::get<UIChatMessage::Media>(video.kind).info;
  info.localPath = "media/video/v.mp4";
  info.thumb = store::Bytes{1, 2, 3};
  const UIChatMessage voice = photoRow("n", false, "voice");
  const UIChatMessage note = photoRow("r", false, "video_note");
  const UIChatMessage text = textRow("t", "bob", "hi");
  const QuoteItem item{"x", "bob", std::nullopt, "", 1};
  struct Case {
    const char* name;
    const UIChatMessage* original;
    std::optional<ShownQuote::Picture> picture;
  };
  const std::array<Case, 5> cases{{
      {"a video on the device: its path and thumbnail", &video,
       ShownQuote::Picture{"video", "media/video/v.mp4", {1, 2, 3}}},
      {"a round video note not downloaded", &note, ShownQuote::Picture{"video_note", "", {}}},
      {"a voice note", &voice, std::nullopt},
      {"a text", &text, std::nullopt},
      {"an original not loaded", nullptr, std::nullopt},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownQuote(item, c.original, false, "amy").picture, c.picture);
  }
}

TEST(QuoteOrigins, CheckedAcrossTheWindowThroughTheWireIds) {
  std::vector<UIChatMessage> rows{
      textRow("a", "bob", std::string(600, 'x')),
      textRow("b", "bob", "reply",
              std::vector<QuoteItem>{{"a", "amy", "Amy", "forged", 1},
                                     {"missing", "bob", "Bob", "old", 2}}),
      textRow("c", "me", "plain"),
  };
  const auto changed = checkQuotes(rows, "amy");
  EXPECT_EQ(changed, std::vector<std::size_t>{1});
  EXPECT_FALSE(rows[0].shownQuote);
  ASSERT_TRUE(rows[1].shownQuote);
  ASSERT_EQ(rows[1].shownQuote->size(), 2u);
  EXPECT_EQ(rows[1].shownQuote->at(0),
            (ShownQuote{"a", "bob", false, std::string(500, 'x'), true, {}}));
  EXPECT_EQ(rows[1].shownQuote->at(1), (ShownQuote{"missing", "Bob", false, "old", false, {}}));
  // Nothing new: nothing changes. The original leaving the window turns the
  // quote back into the item's words, unverified.
  EXPECT_TRUE(checkQuotes(rows, "amy").empty());
  rows.erase(rows.begin());
  EXPECT_EQ(checkQuotes(rows, "amy"), std::vector<std::size_t>{0});
  EXPECT_EQ(rows[0].shownQuote->at(0), (ShownQuote{"a", "Amy", false, "forged", false, {}}));
}

// The wire ids down the first item of each level of `quotes`.
std::vector<std::string> chainOf(const std::vector<ShownQuote>& quotes) {
  std::vector<std::string> ids;
  for (const auto* level = &quotes; !level->empty(); level = &level->front().nested) {
    ids.push_back(level->front().messageId);
  }
  return ids;
}

std::size_t itemsIn(const std::vector<ShownQuote>& quotes) {
  std::size_t n = quotes.size();
  for (const auto& q : quotes) n += itemsIn(q.nested);
  return n;
}

// A message that quotes a message that quotes others shows the earlier quotes
// nested inside, four levels below its own at most, and a loop ends there.
TEST(QuoteOrigins, NestedQuotesStopFourLevelsDown) {
  // Rows "m1".."m<n>", each quoting the one before; `loop` makes the first
  // quote the last.
  const auto chain = [](int n, bool loop) {
    std::vector<UIChatMessage> rows;
    for (int i = 1; i <= n; ++i) {
      const std::string before = "m" + std::to_string(i == 1 ? n : i - 1);
      std::optional<std::vector<QuoteItem>> quote;
      if (i > 1 || loop) quote = std::vector<QuoteItem>{{before, "bob", "Bob", "old words", 1}};
      rows.push_back(textRow("", "bob", "words " + std::to_string(i), quote));
      rows.back().wireId = "m" + std::to_string(i);
    }
    return rows;
  };
  struct Case {
    const char* name;
    int length;
    bool loop;
    std::vector<std::string> shown;  // down from the newest row's quote
  };
  const std::array<Case, 5> cases{{
      {"one quote", 2, false, {"m1"}},
      {"a quoted quote", 3, false, {"m2", "m1"}},
      {"five messages back: all shown", 6, false, {"m5", "m4", "m3", "m2", "m1"}},
      {"six back: the first is left out", 7, false, {"m6", "m5", "m4", "m3", "m2"}},
      {"two messages quoting each other", 2, true, {"m1", "m2", "m1", "m2", "m1"}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = chain(c.length, c.loop);
    checkQuotes(rows, "amy");
    ASSERT_TRUE(rows.back().shownQuote);
    EXPECT_EQ(chainOf(*rows.back().shownQuote), c.shown);
  }
  // Nested items are checked like the row's own: the original's words show.
  auto rows = chain(3, false);
  checkQuotes(rows, "amy");
  const ShownQuote& inner = rows.back().shownQuote->front().nested.front();
  EXPECT_EQ(inner, (ShownQuote{"m1", "bob", false, "words 1", true, {}}));
}

// Messages that each quote the one before many times over show a bounded
// number of nested items, the first ones whole.
TEST(QuoteOrigins, NestedItemsOfARowAreBounded) {
  std::vector<UIChatMessage> rows{textRow("m0", "bob", "start")};
  for (int i = 1; i <= 5; ++i) {
    const std::string before = "m" + std::to_string(i - 1);
    rows.push_back(textRow("", "bob", "again",
                           std::vector<QuoteItem>(40, QuoteItem{before, "bob", "Bob", "x", 1})));
    rows.back().wireId = "m" + std::to_string(i);
  }
  checkQuotes(rows, "amy");
  const auto& shown = *rows.back().shownQuote;
  EXPECT_EQ(shown.size(), 40u);
  EXPECT_EQ(itemsIn(shown) - shown.size(), kNestedQuoteBudget);
  EXPECT_EQ(chainOf(shown), (std::vector<std::string>{"m4", "m3", "m2", "m1", "m0"}));
  EXPECT_TRUE(shown.back().nested.empty());
}

}  // namespace
}  // namespace kandro::chat::rowfold

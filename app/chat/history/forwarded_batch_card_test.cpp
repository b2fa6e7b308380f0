// What a forward batch's card says and where its parts stand.
#include "app/chat/history/forwarded_batch_card.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>

namespace kandro::chat {
namespace {

using store::UIChatMessage;
using Opt = std::optional<std::string>;

UIChatMessage textRow(const std::string& sender, Opt from, Opt originalSender = {}) {
  UIChatMessage r;
  r.id = store::Uuid::random();
  r.kind = UIChatMessage::Text{sender, "hi"};
  r.forwardedFrom = std::move(from);
  r.forwardedOriginalSenderId = std::move(originalSender);
  r.forwardBatchId = "b1";
  return r;
}

struct TitleCase {
  const char* name;
  std::vector<Opt> names;
  std::string expected;
};

TEST(ForwardedBatchCard, HeaderNamesTheOneAuthorOrCountsTheMessages) {
  const std::array<TitleCase, 5> cases{{
      {"three rows of one author", {"Carol", "Carol", "Carol"}, "Forwarded from Carol"},
      {"two authors", {"Carol", "Dan"}, "Forwarded \u00B7 2 messages"},
      {"no names", {std::nullopt, std::nullopt}, "Forwarded \u00B7 2 messages"},
      {"one row with an empty name", {""}, "Forwarded \u00B7 1 messages"},
      {"a name and none", {"Carol", std::nullopt}, "Forwarded \u00B7 2 messages"},
  }};
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UIChatMessage> rows;
    for (const Opt& n : c.names) rows.push_back(textRow("bob", n));
    EXPECT_EQ(forwardedBatchTitle(rows, {}), c.expected);
  }
  // A translation is filled in where its placeholder stands.
  const Localize german = [](const std::string& key) {
    return key == "Forwarded \u00B7 %lld messages" ? std::string("%lld weitergeleitet") : key;
  };
  EXPECT_EQ(forwardedBatchTitle({textRow("bob", "A"), textRow("bob", "B")}, german),
            "2 weitergeleitet");
}

TEST(ForwardedBatchCard, SidesNameLinesAndFooter) {
  // X, X, Y: name lines on the first and third rows.
  std::vector<UIChatMessage> rows{textRow("bob", "X", "x"), textRow("bob", "X", "x"),
                                  textRow("bob", "Y", "y")};
  rows.back().ts = "10:05";
  EXPECT_TRUE(showsNameLine(rows, 0));
  EXPECT_FALSE(showsNameLine(rows, 1));
  EXPECT_TRUE(showsNameLine(rows, 2));
  const std::vector<UIChatMessage> none{textRow("bob", {}), textRow("bob", {})};
  EXPECT_FALSE(showsNameLine(none, 1));
  const std::vector<UIChatMessage> thenX{textRow("bob", {}), textRow("bob", "X", "x")};
  EXPECT_TRUE(showsNameLine(thenX, 1));

  EXPECT_EQ(forwardedBatchFooter(rows, {}), "10:05 \u00B7 bob");
  EXPECT_EQ(forwardedBatchFooter({}, {}), " \u00B7 ");
  EXPECT_FALSE(isOutgoingBatch(rows, "alice"));
  EXPECT_TRUE(isOutgoingBatch({textRow("me", {})}, "alice"));
  EXPECT_TRUE(isOutgoingBatch({textRow("alice", {})}, "alice"));
  EXPECT_FALSE(isOutgoingBatch({}, ""));

  // A row the batch's sender wrote sits on the sender's side of the card;
  // "me" stands for the own id.
  EXPECT_TRUE(isFromBatchSender(textRow("bob", "B", "bob"), "bob", "alice"));
  EXPECT_TRUE(isFromBatchSender(textRow("me", "A", "alice"), "me", "alice"));
  EXPECT_FALSE(isFromBatchSender(textRow("bob", "C", "carol"), "bob", "alice"));
  EXPECT_FALSE(isFromBatchSender(textRow("bob", {}), "bob", "alice"));

  // A medium's sender is its media info's.
  UIChatMessage photo;
  photo.kind = UIChatMessage::Media{{.fileId = "f", .sender = "dan"}};
  EXPECT_EQ(batchSender({photo}), "dan");
  UIChatMessage line;
  line.kind = UIChatMessage::System{"joined"};
  EXPECT_EQ(batchSender({line}), "");
}

TEST(ForwardedBatchCard, TimeAloneTodayWithTheDateBefore) {
  std::tm noon{};
  noon.tm_year = 124;
  noon.tm_mon = 5;
  noon.tm_mday = 12;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const store::Date now = store::dateFromSeconds(static_cast<double>(std::mktime(&noon)));
  const FormatTime format = [](store::Date, bool withDate) {
    return std::string(withDate ? "date+time" : "time");
  };
  const auto hoursAgo = [&](double h) {
    return store::dateFromSeconds(store::secondsSince1970(now) - h * 3600);
  };
  EXPECT_EQ(forwardedTimeText(hoursAgo(3), now, format), "time");
  EXPECT_EQ(forwardedTimeText(hoursAgo(24), now, format), "date+time");
  EXPECT_EQ(forwardedTimeText(hoursAgo(24 * 365), now, format), "date+time");
}

TEST(ForwardedBatchCard, FillsPlaceholdersInOrder) {
  EXPECT_EQ(fillPlaceholders("%@ \u00B7 %@", {"a", "b"}), "a \u00B7 b");
  EXPECT_EQ(fillPlaceholders("%lld of %@", {"3", "x"}), "3 of x");
  // A value holding a placeholder is not filled again.
  EXPECT_EQ(fillPlaceholders("%@ and %@", {"%@", "y"}), "%@ and y");
  EXPECT_EQ(fillPlaceholders("none", {"a"}), "none");
}

}  // namespace
}  // namespace kandro::chat

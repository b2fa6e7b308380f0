#include "app/chat/receipt_watermarks.h"

#include <array>

#include <gtest/gtest.h>

#include "app/client/app_paths.h"

namespace kandro::chat {
namespace {

using store::dateFromSeconds;
using store::KandroChatMessage;
using store::MessageEvent;

std::shared_ptr<MessageEvent> receipt(const std::string& sender, std::optional<std::string> status,
                                      std::optional<double> target, std::string targetId = "m") {
  auto e = MessageEvent::make("peer", "e", std::move(targetId), sender, "receipt",
                              std::move(status), std::nullopt, false, dateFromSeconds(0));
  if (target) e->setTargetTimestamp(dateFromSeconds(*target));
  return e;
}

TEST(ReceiptWatermarks, FoldsOnlyTheSendersDatedReceipts) {
  const std::vector<std::shared_ptr<MessageEvent>> events = {
      receipt("bob", "delivered", 100), receipt("bob", "read", 50),
      receipt("bob", "played", 500),    receipt("bob", std::nullopt, 120),
      receipt("carol", "read", 900),    receipt("bob", "read", std::nullopt),
  };
  const ReceiptWatermarks w(events, "bob");
  EXPECT_EQ(w.deliveredUpTo, dateFromSeconds(120));
  EXPECT_EQ(w.readUpTo, dateFromSeconds(50));
  EXPECT_EQ(ReceiptWatermarks({}, "bob"), ReceiptWatermarks());
}

TEST(ReceiptWatermarks, MarkFollowsTheWatermarks) {
  ReceiptWatermarks w;
  w.readUpTo = dateFromSeconds(100);
  w.deliveredUpTo = dateFromSeconds(200);
  struct Case {
    const char* name;
    double message;
    bool fallback;
    bool readCounts;
    DeliveryMark expected;
  };
  const std::array<Case, 6> cases{{
      {"equal to read", 100, true, true, DeliveryMark::read},
      {"a second after read", 101, true, true, DeliveryMark::delivered},
      {"read not counted", 50, true, false, DeliveryMark::delivered},
      {"past both, fallback", 201, true, true, DeliveryMark::pending},
      {"past both, no fallback", 201, false, true, DeliveryMark::sent},
      {"equal to delivered", 200, false, true, DeliveryMark::delivered},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(w.mark(dateFromSeconds(c.message), c.fallback, c.readCounts), c.expected);
  }
  EXPECT_EQ(ReceiptWatermarks().mark(dateFromSeconds(1), false, true), DeliveryMark::sent);
}

TEST(ReceiptWatermarks, PlayedSetTakesOnlyTheSendersPlayedReceipts) {
  const std::vector<std::shared_ptr<MessageEvent>> events = {
      receipt("bob", "played", 1, "a"), receipt("bob", "played", std::nullopt, "a"),
      receipt("bob", "read", 1, "b"), receipt("carol", "played", 1, "c")};
  EXPECT_EQ(playedMessageIds(events, "bob"), (std::set<std::string>{"a"}));
}

TEST(ReceiptWatermarks, ReceiptIdAndCompletedOutgoingFile) {
  using K = KandroChatMessage::MessageKind;
  using F = KandroChatMessage::FileState;
  auto row = [](K kind, bool out, F state) {
    return KandroChatMessage::make(store::Uuid::random(), store::Uuid::random(), kind, "me", out,
                                   state, dateFromSeconds(0));
  };
  auto file = row(K::fileNotif, true, F::uploaded);
  file->setFileId("f1");
  EXPECT_EQ(receiptId(*file), "f1");
  EXPECT_FALSE(isCompletedOutgoingFile(*file));
  file->setFileState(F::done);
  EXPECT_TRUE(isCompletedOutgoingFile(*file));
  file->setMessageId("m1");
  EXPECT_EQ(receiptId(*file), "m1");
  auto text = row(K::text, true, F::done);
  text->setFileId("f2");
  EXPECT_EQ(receiptId(*text), std::nullopt);
  EXPECT_FALSE(isCompletedOutgoingFile(*row(K::fileNotif, false, F::done)));
}

TEST(PeerActivity, WireCodes) {
  struct Case {
    std::int32_t code;
    std::optional<PeerActivity> expected;
  };
  const std::array<Case, 6> cases{{{0, std::nullopt},
                                   {1, PeerActivity::typing},
                                   {2, PeerActivity::recordingAudio},
                                   {3, PeerActivity::recordingVideo},
                                   {7, PeerActivity::typing},
                                   {-1, PeerActivity::typing}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(peerActivityFromWireCode(c.code), c.expected);
  }
  EXPECT_EQ(peerActivityFromRaw(7), std::nullopt);
  EXPECT_EQ(label(PeerActivity::recordingVideo), "recording video…");
}

TEST(LastSeenPhrase, FirstMatchingRuleWins) {
  const QDateTime now(QDate(2026, 5, 20), QTime(0, 30, 0));
  struct Case {
    const char* name;
    std::optional<PeerActivity> activity;
    bool online;
    std::optional<QDateTime> seen;
    const char* expected;
  };
  const std::array<Case, 10> cases{{
      {"activity wins over online", PeerActivity::typing, true, now, "typing…"},
      {"online", std::nullopt, true, now.addDays(-30), "online"},
      {"never", std::nullopt, false, std::nullopt, "last seen a long time ago"},
      {"59 min across midnight", std::nullopt, false, now.addSecs(-59 * 60), "last seen recently"},
      {"exactly an hour", std::nullopt, false, now.addSecs(-3600), "last seen yesterday"},
      {"future", std::nullopt, false, now.addSecs(600), "last seen recently"},
      {"20 h, previous day", std::nullopt, false, now.addSecs(-20 * 3600), "last seen yesterday"},
      {"three days", std::nullopt, false, now.addDays(-3), "last seen this week"},
      {"exactly seven days", std::nullopt, false, now.addSecs(-604800),
       "last seen a long time ago"},
      {"eight days", std::nullopt, false, now.addDays(-8), "last seen a long time ago"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lastSeenPhrase(c.activity, c.online, c.seen, now), c.expected);
  }
  const QDateTime noon(QDate(2026, 5, 20), QTime(12, 0, 0));
  EXPECT_EQ(lastSeenPhrase(std::nullopt, false, noon.addSecs(-61 * 60), noon), "last seen today");
}

TEST(ReadReceiptsEnabled, AbsentOrNotABooleanCountsAsOn) {
  auto s = app::openUserSettings();
  s->remove("readReceiptsEnabled");
  EXPECT_TRUE(readReceiptsEnabled());
  s->setValue("readReceiptsEnabled", "sometimes");
  EXPECT_TRUE(readReceiptsEnabled());
  s->setValue("readReceiptsEnabled", false);
  s->sync();
  EXPECT_FALSE(readReceiptsEnabled());
  s->remove("readReceiptsEnabled");
}

}  // namespace
}  // namespace kandro::chat

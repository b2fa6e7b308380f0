#include "app/receipts/receipt_watermarks.h"

#include <array>

#include <gtest/gtest.h>

#include "app/platform/app_paths.h"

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

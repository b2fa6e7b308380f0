#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>

#include "app/client/app_notifications.h"
#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;

class GroupChannelTest : public GroupServiceFixture {
 protected:
  // Sends `op` and records its reply in `replies` (slot `i`).
  void sendInto(const char* op, std::size_t i) {
    app::GroupOpPayload p(op, std::string("g-1"));
    p.limit = 7;
    service_->channel().send(p, [this, i](app::GroupOpPayload reply) {
      if (replies.size() <= i) replies.resize(i + 1);
      ASSERT_FALSE(replies[i]) << "a caller was answered twice";
      replies[i] = std::move(reply);
    });
  }
  std::vector<std::optional<app::GroupOpPayload>> replies;
};

TEST_F(GroupChannelTest, RefusedRequestAnswersAtOnceWithTheRequestKept) {
  refuse_ = true;
  sendInto("members", 0);
  ASSERT_TRUE(replies[0]);
  EXPECT_EQ(replies[0]->error, "groups are not available on this connection");
  EXPECT_EQ(replies[0]->ok, false);
  EXPECT_EQ(replies[0]->roomId, "g-1");
  EXPECT_EQ(replies[0]->limit, 7);
  EXPECT_EQ(service_->channel().waitingCount(), 0u);

  // Without a sink and without a client the same answer comes.
  GroupService bare(storage_, clock_, bus_);
  std::optional<app::GroupOpPayload> got;
  bare.channel().send(app::GroupOpPayload("list", std::nullopt),
                      [&](app::GroupOpPayload r) { got = r; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error, "groups are not available on this connection");
}

TEST_F(GroupChannelTest, AnswersInReverseOrderReachTheirCallers) {
  sendInto("info", 0);
  sendInto("members", 1);
  answer(2, {{"ok", true}, {"more", true}});
  // A result for an id nobody waits for changes nothing.
  notice({{"type", "result"}, {"result", {{"op", "info"}, {"req_id", "r9"}, {"ok", true}}}});
  answer(1, {{"ok", false}, {"error", "not allowed"}});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]->op, "info");
  EXPECT_EQ(replies[0]->error, "not allowed");
  EXPECT_FALSE(replies[0]->succeeded());
  EXPECT_EQ(replies[1]->op, "members");
  EXPECT_TRUE(replies[1]->succeeded());
  EXPECT_EQ(replies[1]->more, true);
  EXPECT_EQ(service_->channel().waitingCount(), 0u);
}

TEST_F(GroupChannelTest, NoAnswerWithinSixtySecondsAndLateResultsAreDropped) {
  sendInto("info", 0);
  clock_.advance(1);
  sendInto("members", 1);
  clock_.advance(58);  // 59 s after the first request
  answer(1, {{"ok", true}});
  ASSERT_TRUE(replies[0]);
  EXPECT_TRUE(replies[0]->succeeded());
  clock_.advance(1);  // the first timer finds no waiter
  EXPECT_FALSE(replies.size() > 1 && replies[1]);
  clock_.advance(1);  // 60 s after the second request
  ASSERT_TRUE(replies[1]);
  EXPECT_EQ(replies[1]->error, "no answer from the server");
  EXPECT_EQ(replies[1]->op, "members");
  EXPECT_EQ(replies[1]->limit, 7);
  answer(2, {{"ok", true}});  // too late: dropped
  EXPECT_FALSE(replies[1]->succeeded());
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(GroupChannelTest, LosingTheConnectionFailsEveryWaiterOnce) {
  roomChat("g-1");
  sendInto("info", 0);
  sendInto("members", 1);
  sendInto("history", 2);
  service_->sync().loadHistory("g-1", {});
  EXPECT_EQ(service_->sync().pagingHistory().size(), 1u);
  service_->transportDisconnected();
  ASSERT_EQ(replies.size(), 3u);
  for (const auto& r : replies) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "disconnected");
    EXPECT_EQ(r->op, "");
    EXPECT_FALSE(r->roomId);
  }
  EXPECT_TRUE(service_->sync().pagingHistory().empty());
  EXPECT_FALSE(service_->sync().syncing());
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  EXPECT_EQ(logs_, std::vector<std::string>{"groups: history of g-1 failed: disconnected"});

  // The waiters come back on the next connection: new requests are answered
  // again, and attaching a client fails the ones still waiting.
  replies.clear();
  sendInto("info", 0);
  answer(5, {{"ok", true}});
  EXPECT_TRUE(replies[0]->succeeded());
  sendInto("info", 1);
  service_->attachClient(std::shared_ptr<app::KandroClient>());
  EXPECT_EQ(replies[1]->error, "disconnected");
}

TEST_F(GroupChannelTest, TypingNoticesBuildTheLineAndExpire) {
  auto name = [](const std::string& id) { return QString::fromStdString(id).toUpper(); };
  auto line = [&] { return service_->typing().typingText("g-1", name).value_or("none"); };
  notice({{"type", "typing"}, {"room", "g-1"}, {"user", "me"}, {"state", "typing"}});
  EXPECT_EQ(line(), "none") << "the own echo is ignored";
  notice({{"type", "typing"}, {"room", "g-1"}, {"user", "u2"}, {"state", "typing"}});
  EXPECT_EQ(line(), QString::fromUtf8("U2 is typing\u2026"));
  clock_.advance(3);
  notice({{"type", "typing"}, {"room", "g-1"}, {"user", "u1"}, {"state", "typing"}});
  EXPECT_EQ(line(), QString::fromUtf8("U1 and U2 are typing\u2026"));
  notice({{"type", "typing"}, {"room", "g-1"}, {"user", "u3"}, {"state", "typing"}});
  EXPECT_EQ(line(), QString::fromUtf8("3 people are typing\u2026"));
  notice({{"type", "typing"}, {"room", "g-1"}, {"user", "u3"}});
  EXPECT_EQ(line(), QString::fromUtf8("U1 and U2 are typing\u2026")) << "no state: stopped";
  clock_.advance(3.1);  // u2's prune at 6.1 s
  EXPECT_EQ(line(), QString::fromUtf8("U1 is typing\u2026"));
  EXPECT_EQ(service_->typing().users().at("g-1").count("u2"), 0u);
  notice({{"type", "typing"}, {"room", "g-1"}, {"user", "u1"}, {"state", "typing"}});
  clock_.advance(3.0);  // u1's first prune, at 9.1 s, leaves the renewed entry
  EXPECT_EQ(service_->typing().users().at("g-1").count("u1"), 1u);
  clock_.advance(3.1);
  EXPECT_EQ(line(), "none");
  EXPECT_TRUE(service_->typing().users().at("g-1").empty()) << "the room's entry stays";
}

TEST_F(GroupChannelTest, SentMarkAndKeysNotice) {
  store::ChatPtr chat = roomChat("g-1");
  auto row = store::KandroChatMessage::make(
      store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text, "me", true,
      store::KandroChatMessage::FileState::idle, clock_.now());
  row->setMessageId(std::string("w1"));
  row->setPendingSince(clock_.now());
  context_->insert(row);
  notice({{"type", "sent"}, {"message_id", "w1"}, {"seq", 12}});
  EXPECT_EQ(row->seq(), 12);
  EXPECT_FALSE(row->pendingSince());
  EXPECT_EQ(chat->cursorSeq(), 12);
  notice({{"type", "sent"}, {"message_id", "w1"}, {"seq", 9223372036854775808ull}});
  EXPECT_EQ(row->seq(), 12) << "a number beyond the stored range is refused";

  EXPECT_FALSE(service_->encryption().isEncrypted("g-2"));
  notice({{"type", "keys"}, {"room", "g-2"}});
  EXPECT_TRUE(service_->encryption().isEncrypted("g-2"));
}

// A post's wire id comes back from the SDK's send on a worker; the service's
// receipt can be handled first. It is tried again when the row has the id
// (its chat's messages are announced); one for an id that never turns up is
// let go.
TEST_F(GroupChannelTest, AReceiptBeforeThePostKnowsItsIdEndsThePendingMarkOnceItDoes) {
  store::ChatPtr chat = roomChat("g-1", store::ChatKind::channel);
  auto row = store::KandroChatMessage::make(
      store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::post, "g-1", false,
      store::KandroChatMessage::FileState::idle, clock_.now());
  row->setPendingSince(clock_.now());
  context_->insert(row);
  const std::size_t timersBefore = clock_.pendingTimers();
  notice({{"type", "sent"}, {"message_id", "post-1"}, {"seq", 7}});
  notice({{"type", "sent"}, {"message_id", "nobody's"}, {"seq", 8}});
  EXPECT_TRUE(row->pendingSince());
  // Each save is announced by the store; the early answer waits for the row
  // to take its wire id.
  storage_.saveChanges();
  EXPECT_TRUE(row->pendingSince());

  row->setMessageId(std::string("post-1"));
  storage_.saveChanges();
  EXPECT_FALSE(row->pendingSince());
  EXPECT_EQ(row->seq(), 7);
  EXPECT_EQ(chat->cursorSeq(), 7);

  clock_.advance(30);
  EXPECT_EQ(clock_.pendingTimers(), timersBefore);
}

}  // namespace
}  // namespace kandro::groups

namespace kandro::groups {
namespace {

TEST_F(GroupServiceFixture, EditInfoNeverSendsTheNameOfAnEncryptedGroupInTheClear) {
  std::vector<std::optional<QString>> outcomes;
  auto record = [&](std::optional<QString> failure) { outcomes.push_back(failure); };
  service_->encryption().editInfo("g-1", "Team", "", record);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "meta");
  EXPECT_EQ(sent_[0].name, "Team");
  EXPECT_EQ(sent_[0].clearDesc, true);
  EXPECT_FALSE(sent_[0].desc);
  answer(1, {{"ok", true}});
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0]);

  // Once the room is known to be encrypted, no "meta" goes out; without a
  // client to seal the card the edit is refused.
  notice({{"type", "keys"}, {"room", "g-1"}});
  service_->encryption().editInfo("g-1", "Secret", "plans", record);
  EXPECT_EQ(sent_.size(), 1u);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1], "Encrypted groups are not available on this device yet.");
}

}  // namespace
}  // namespace kandro::groups

namespace kandro::groups {
namespace {

// The open chat's lock follows a room that becomes known as encrypted: each
// room is reported once, after the notice was handled, to a watcher that
// still lives.
TEST_F(GroupServiceFixture, ARoomLearntAsEncryptedIsReportedOnce) {
  std::vector<std::string> reported;
  auto watcher = std::make_unique<QObject>();
  chat::ScreenRooms& rooms = *service_;
  ASSERT_TRUE(rooms.watchRoomEncryption(
      watcher.get(), [&](const std::string& room) { reported.push_back(room); }));
  EXPECT_FALSE(rooms.isRoomEncrypted("g-2"));
  notice({{"type", "keys"}, {"room", "g-2"}});
  EXPECT_TRUE(reported.empty()) << "reported on a later turn";
  QCoreApplication::processEvents();
  EXPECT_EQ(reported, std::vector<std::string>{"g-2"});
  EXPECT_TRUE(rooms.isRoomEncrypted("g-2"));

  notice({{"type", "keys"}, {"room", "g-2"}});
  notice({{"type", "keys"}, {"room", "g-3"}});
  QCoreApplication::processEvents();
  EXPECT_EQ(reported, (std::vector<std::string>{"g-2", "g-3"}));

  watcher.reset();
  notice({{"type", "keys"}, {"room", "g-4"}});
  QCoreApplication::processEvents();
  EXPECT_EQ(reported.size(), 2u);
}

}  // namespace
}  // namespace kandro::groups

// Every attribute of every model survives a save and a reopen of the file.
#include <gtest/gtest.h>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::StoreTest;
using Kind = KandroChatMessage::MessageKind;
using FState = KandroChatMessage::FileState;

// Values of every column, in order, through the entity's own mapping.
std::vector<Value> columnValues(const Model& m) {
  std::vector<Value> out;
  for (const ColumnInfo& c : m.entityInfo().columns) out.push_back(c.get(m));
  return out;
}

template <typename E>
std::shared_ptr<E> fetchOnly(ModelContext& ctx) {
  auto rows = ctx.fetch<E>();
  EXPECT_TRUE(rows.ok());
  EXPECT_EQ(rows->size(), 1u);
  return rows->empty() ? nullptr : rows->front();
}

class RoundTripTest : public StoreTest {
 protected:
  // Saves `model`, reopens the file and checks every column reads back.
  template <typename E>
  void expectRoundTrip(const std::shared_ptr<E>& model) {
    ctx().insert(model);
    ASSERT_TRUE(ctx().save().ok());
    const std::vector<Value> written = columnValues(*model);
    reopen();
    auto back = fetchOnly<E>(ctx());
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back.get(), model.get());
    const auto& cols = E::entity().columns;
    std::vector<Value> read = columnValues(*back);
    for (std::size_t i = 0; i < cols.size(); ++i) {
      SCOPED_TRACE(cols[i].name);
      EXPECT_EQ(read[i], written[i]);
    }
  }
};

TEST_F(RoundTripTest, MessageWithEveryAttributeSet) {
  auto m = KandroChatMessage::make(Uuid::random(), Uuid::random(), Kind::media, "alice", true,
                                   FState::downloading, dateFromSeconds(1700000000.25));
  m->setBody("hello");
  m->setFileName("a.jpg");
  m->setFileSize(1234);
  m->setFilePath("/x/a.jpg");
  m->setFileId("f1");
  m->setMessageId("m1");
  m->setForwardedOriginalMessageId("om");
  m->setForwardedOriginalSenderId("os");
  m->setForwardedOriginalSenderName("Orig");
  m->setForwardedBatchId("b1");
  m->setForwardedOriginalTimestamp(dateFromSeconds(1.5));
  m->setEditedAt(dateFromSeconds(2.5));
  m->setPendingSince(dateFromSeconds(3.5));
  m->setMediaType("photo");
  m->setMediaMime("image/jpeg");
  m->setMediaWidth(640);
  m->setMediaHeight(480);
  m->setMediaDurationMs(0);
  m->setMediaThumb(Bytes{0, 1, 2, 255});
  m->setMediaExpiresAt(dateFromSeconds(4.5));
  m->setQuotedJSON("[]");
  m->setSeq(-7);
  m->setEntitiesJSON("[{\"type\":\"bold\"}]");
  m->setMediaSpoiler(false);
  m->setMediaStore("s3");
  m->setSystemKind("member_added");
  m->setForwardedOriginalChatId("c");
  m->setForwardedOriginalChatName("C");
  m->setPointerState("p");
  m->setPointerJSON("{}");
  m->setReactionCountsJSON("{\"x\":1}");
  m->setMyReactionsJSON("[\"x\"]");
  m->setPollJSON("{}");
  m->setVoteCountsJSON("[1]");
  m->setMyVotesJSON("[0]");
  m->setSealedMediaJSON("{\"k\":1}");
  m->setSendFailure("");
  m->setActionsJSON("{}");
  expectRoundTrip(m);
  auto back = fetchOnly<KandroChatMessage>(ctx());
  EXPECT_EQ(back->kind(), Kind::media);
  EXPECT_EQ(back->fileState(), FState::downloading);
  EXPECT_EQ(back->mediaSpoiler(), std::optional<bool>(false));
  EXPECT_EQ(back->sendFailure(), std::optional<std::string>(""));
  EXPECT_EQ(back->mediaDurationMs(), std::optional<std::int64_t>(0));
}

TEST_F(RoundTripTest, MessageWithNothingOptionalSet) {
  auto m = KandroChatMessage::make(Uuid::random(), Uuid::random(), Kind::text, "a", false,
                                   FState::idle, dateFromSeconds(10));
  expectRoundTrip(m);
  auto back = fetchOnly<KandroChatMessage>(ctx());
  EXPECT_FALSE(back->body());
  EXPECT_FALSE(back->mediaSpoiler());
  EXPECT_FALSE(back->mediaThumb());
  EXPECT_FALSE(back->editedAt());
  EXPECT_FALSE(back->sendFailure());
}

TEST_F(RoundTripTest, ChatWithEveryAttributeSet) {
  auto c = Chat::make(Uuid::random(), "g-room", Uuid::random(), "Room", dateFromSeconds(5),
                      dateFromSeconds(1), 3, true);
  c->setKindRaw("channel");
  c->setGroupRole("admin");
  c->setGroupDesc("desc");
  c->setGroupMembers(0);
  c->setGroupAccess("open");
  c->setGroupAddBy("members");
  c->setGroupForward("on");
  c->setGroupOwner("o");
  c->setGroupNotify(false);
  c->setGroupState("sealed");
  c->setCursorSeq(9);
  c->setCursorStream(10);
  c->setHistoryBefore("h");
  c->setHistoryDone(false);
  expectRoundTrip(c);
  auto back = fetchOnly<Chat>(ctx());
  EXPECT_EQ(back->groupNotify(), std::optional<bool>(false));
  EXPECT_EQ(back->kind(), ChatKind::channel);
}

TEST_F(RoundTripTest, NewChatHasDeclaredDefaults) {
  auto c = Chat::make(Uuid::random(), "bob", std::nullopt, "bob", std::nullopt, now(), 0, false);
  expectRoundTrip(c);
  auto back = fetchOnly<Chat>(ctx());
  EXPECT_EQ(back->kindRaw(), "direct");
  EXPECT_FALSE(back->groupNotify());
  EXPECT_FALSE(back->historyDone());
  EXPECT_FALSE(back->contactId());
  EXPECT_FALSE(back->lastMessageAt());
}

TEST_F(RoundTripTest, ContactWithEveryAttributeSet) {
  Bytes avatar(300000);
  for (std::size_t i = 0; i < avatar.size(); ++i) avatar[i] = static_cast<std::uint8_t>(i * 7);
  auto c = Contact::make(Uuid::random(), "k1", "Ann", "Lee", "M", "ACME", "CTO", {"+1", "+2"},
                         {"a@b.c"}, "notes", avatar, "cn-1", dateFromSeconds(7));
  c->setSyncUpdatedAt(1700000000123);
  c->setSyncPending(false);
  expectRoundTrip(c);
  auto back = fetchOnly<Contact>(ctx());
  EXPECT_EQ(back->avatarData(), avatar);
  EXPECT_EQ(back->phoneNumbers(), (std::vector<std::string>{"+1", "+2"}));
  EXPECT_EQ(back->syncPending(), std::optional<bool>(false));
}

TEST_F(RoundTripTest, ContactWithEmptyLists) {
  auto c = Contact::make(Uuid::random(), "k2", std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                         std::nullopt, dateFromSeconds(7));
  expectRoundTrip(c);
  auto back = fetchOnly<Contact>(ctx());
  EXPECT_TRUE(back->phoneNumbers().empty());
  EXPECT_FALSE(back->syncPending());
  EXPECT_FALSE(back->avatarData());
}

TEST_F(RoundTripTest, CallHistoryEntry) {
  expectRoundTrip(CallHistoryEntry::make(Uuid::random(), "bob", "video", true,
                                         dateFromSeconds(100.125), 3.75, "noAnswer", false));
}

TEST_F(RoundTripTest, MessageEventWithLaterFields) {
  auto e =
      MessageEvent::make("bob", "e1", "m1", "bob", "edit", "new", "x", true, dateFromSeconds(8.5));
  e->setTargetTimestamp(dateFromSeconds(6));
  e->setEntitiesJSON("[]");
  e->setMediaJSON("[]");
  expectRoundTrip(e);
}

TEST_F(RoundTripTest, PostAttachment) {
  auto a = PostAttachment::make(Uuid::random(), "g-ch", "f1", 0, "photo");
  a->setMime("image/png");
  a->setSize(10);
  a->setWidth(1);
  a->setHeight(2);
  a->setDurationMs(3);
  a->setThumb(Bytes{});
  a->setFilePath("/p");
  a->setStateRaw("done");
  expectRoundTrip(a);
  EXPECT_EQ(fetchOnly<PostAttachment>(ctx())->thumb(), std::optional<Bytes>(Bytes{}));
}

// Raw texts outside the known values are kept and read as the documented
// fallback: no case for a message's kind and file state, a direct chat, a
// completed call.
TEST_F(RoundTripTest, UnknownEnumTextsFallBack) {
  auto chat = Chat::make(Uuid::random(), "g-x", std::nullopt, "t", std::nullopt, now(), 0, false);
  ctx().insert(chat);
  auto m = KandroChatMessage::make(Uuid::random(), chat->id(), Kind::text, "a", false, FState::idle,
                                   now());
  ctx().insert(m);
  ctx().insert(CallHistoryEntry::make(Uuid::random(), "p", "audio", false, now(), 0, "ok", false));
  ASSERT_TRUE(ctx().save().ok());
  ASSERT_TRUE(ctx().database().exec("UPDATE \"Chat\" SET \"kindRaw\" = 'Group'").ok());
  ASSERT_TRUE(ctx()
                  .database()
                  .exec("UPDATE \"KandroChatMessage\" SET \"kind\" = 'sticker', "
                        "\"fileState\" = 'paused'")
                  .ok());
  ASSERT_TRUE(
      ctx().database().exec("UPDATE \"CallHistoryEntry\" SET \"statusRaw\" = 'Missed'").ok());
  reopen();
  auto c = fetchOnly<Chat>(ctx());
  EXPECT_EQ(c->kind(), ChatKind::direct);
  EXPECT_TRUE(c->canSend());
  auto back = fetchOnly<KandroChatMessage>(ctx());
  EXPECT_FALSE(back->kind().has_value());
  EXPECT_EQ(back->kindRaw(), "sticker");
  EXPECT_FALSE(back->fileState().has_value());
  EXPECT_EQ(back->fileStateRaw(), "paused");
  auto call = fetchOnly<CallHistoryEntry>(ctx());
  EXPECT_EQ(call->status(), CallHistoryStatus::completed);
  FetchDescriptor<CallHistoryEntry> unseen;
  unseen.predicate = unseenMissedCalls();
  EXPECT_EQ(ctx().fetchCount(unseen).valueOr(-1), 0);
}

}  // namespace
}  // namespace kandro::store

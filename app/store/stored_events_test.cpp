// StoredEvents and StoredPosts: event queries, receipts, stored edits,
// tombstones and post media.
#include <gtest/gtest.h>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::StoreTest;
using testing::writeFile;
using Kind = KandroChatMessage::MessageKind;
namespace fs = std::filesystem;

class StorageEventsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    chat_ = s().chats().ensureChat("bob");
  }

  EventPtr receipt(const std::string& id, const std::string& target,
                   std::optional<std::string> status, const std::string& sender = "bob",
                   double t = 100) {
    return makeEvent("bob", id, target, sender, "receipt", std::move(status), t);
  }

  std::set<std::string> storedEventIds() {
    std::set<std::string> out;
    for (const auto& e : s().events().events(std::string("bob"))) out.insert(e->eventId());
    return out;
  }

  // An edit as it came through the chat of `peer` (a person or a room).
  EventPtr edit(const std::string& id, const std::string& target, const std::string& sender,
                const std::string& text, double t, const std::string& peer = "bob") {
    return makeEvent(peer, id, target, sender, "edit", text, t);
  }

  ChatPtr chat_;
};

TEST_F(StorageEventsTest, EventIdIsStoredOnce) {
  EXPECT_TRUE(
      s().events().insertEventIfNew(makeEvent("bob", "e1", "m-none", "bob", "reaction", {}, 1)));
  EXPECT_FALSE(s().events().insertEventIfNew(makeEvent("x", "e1", "other", "y", "vote", "[1]", 9)));
  auto stored = s().events().events(TargetMessageId{"m-none"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->kind(), "reaction");
}

TEST_F(StorageEventsTest, QueriesByKindSenderAndStatus) {
  s().events().insertEventIfNew(receipt("r1", "m1", "read"));
  s().events().insertEventIfNew(receipt("r2", "m2", "delivered"));
  s().events().insertEventIfNew(receipt("r3", "m3", "played"));
  s().events().insertEventIfNew(receipt("r4", "m4", "played", "carol"));
  s().events().insertEventIfNew(makeEvent("bob", "h1", "m5", "bob", "heard", {}, 1));
  s().events().insertEventIfNew(makeEvent("bob", "x1", "m6", "bob", "reaction", {}, 1));
  EXPECT_EQ(s().events().receiptEvents("bob", "bob", std::nullopt).size(), 3u);
  EXPECT_EQ(s().events().receiptEvents("bob", "bob", "read").size(), 1u);
  EXPECT_EQ(s().events().events("bob", {"reaction", "heard"}).size(), 2u);
  EXPECT_EQ(s().events().playedMessageIds("bob", "bob"), (std::set<std::string>{"m3", "m5"}));
}

TEST_F(StorageEventsTest, HiddenSetReplaysInTimeOrder) {
  auto add = [&](const std::string& id, const std::string& target, const char* kind, double t) {
    s().events().insertEventIfNew(makeEvent("bob", id, target, "admin", kind, {}, t));
  };
  add("a2", "a", "shown", 2);
  add("a1", "a", "hidden", 1);  // hidden then shown: visible
  add("b1", "b", "shown", 1);
  add("b2", "b", "hidden", 2);  // shown then hidden: hidden
  add("c1", "c", "shown", 1);   // a lone show hides nothing
  EXPECT_EQ(s().events().hiddenMessageIds("bob"), (std::set<std::string>{"b"}));
}

TEST_F(StorageEventsTest, PageQueriesKeepToTheirTargetsAndChat) {
  auto add = [&](const std::string& chat, const std::string& id, const std::string& target,
                 const std::string& sender, const char* kind, std::optional<std::string> text,
                 double t) {
    s().events().insertEventIfNew(makeEvent(chat, id, target, sender, kind, std::move(text), t));
  };
  add("bob", "x2", "m1", "bob", "reaction", {}, 2);
  add("bob", "x1", "m1", "me", "reaction", {}, 1);
  add("bob", "x3", "m2", "bob", "reaction", {}, 3);  // outside the page
  add("bob", "r1", "m1", "bob", "receipt", "played", 4);
  add("bob", "h1", "f3", "me", "heard", {}, 5);  // a note named by its file id
  add("bob", "p1", "m2", "me", "receipt", "played", 6);
  add("bob", "d1", "m1", "admin", "hidden", {}, 7);
  add("bob", "d2", "m2", "admin", "hidden", {}, 8);
  add("carol", "c1", "m1", "carol", "reaction", {}, 9);  // another chat, same wire id
  const std::set<std::string> page{"m1", "f3"};

  std::vector<std::string> ids;
  for (const auto& e : s().events().events("bob", {"reaction", "receipt"}, page))
    ids.push_back(e->eventId());
  EXPECT_EQ(ids, (std::vector<std::string>{"x1", "x2", "r1"}));
  EXPECT_EQ(s().events().playedMessageIds("bob", "me", page), (std::set<std::string>{"f3"}));
  EXPECT_EQ(s().events().playedMessageIds("bob", "bob", page), (std::set<std::string>{"m1"}));
  EXPECT_EQ(s().events().hiddenMessageIds("bob", page), (std::set<std::string>{"m1"}));
  EXPECT_TRUE(s().events().events("bob", {"reaction"}, {}).empty());
  EXPECT_TRUE(s().events().hiddenMessageIds("bob", {}).empty());
}

TEST_F(StorageEventsTest, ReceiptReachIsTheLatestTargetTime) {
  using Reach = StoredEvents::ReceiptReach;
  auto add = [&](const std::string& id, std::optional<std::string> status,
                 std::optional<double> target, const std::string& sender = "bob",
                 const std::string& chat = "bob") {
    auto e = makeEvent(chat, id, "m-" + id, sender, "receipt", std::move(status), 1);
    if (target) e->setTargetTimestamp(dateFromSeconds(*target));
    s().events().insertEventIfNew(e);
  };
  EXPECT_EQ(s().events().receiptReach("bob", "bob", Reach::delivered), std::nullopt);
  add("read", "read", 5);
  add("delivered", "delivered", 8);
  add("played", "played", 20);              // playing is not delivery
  add("pending", "read", std::nullopt);     // target not stored yet
  add("carol", "read", 30, "carol");        // another sender
  add("other", "read", 40, "bob", "dave");  // another chat
  EXPECT_EQ(s().events().receiptReach("bob", "bob", Reach::read), dateFromSeconds(5));
  EXPECT_EQ(s().events().receiptReach("bob", "bob", Reach::delivered), dateFromSeconds(8));
  add("bare", std::nullopt, 9);  // a receipt without a status was delivered
  EXPECT_EQ(s().events().receiptReach("bob", "bob", Reach::delivered), dateFromSeconds(9));
  EXPECT_EQ(s().events().receiptReach("bob", "bob", Reach::read), dateFromSeconds(5));
}

TEST_F(StorageEventsTest, ReceiptPruningKeepsLatestPerSenderAndStatus) {
  addMessage(*chat_, "m1", 1);
  addMessage(*chat_, "m2", 2);
  addMessage(*chat_, "m3", 3);
  EXPECT_TRUE(s().events().recordReceipt(receipt("read-2", "m2", "read")));
  EXPECT_TRUE(
      s().events().recordReceipt(receipt("read-1", "m1", "read")));  // older target: dropped
  EXPECT_TRUE(s().events().recordReceipt(receipt("dlv-1", "m1", "delivered")));
  EXPECT_TRUE(s().events().recordReceipt(receipt("carol-1", "m1", "read", "carol")));
  EXPECT_TRUE(s().events().recordReceipt(receipt("none-1", "m1", std::nullopt)));
  EXPECT_TRUE(s().events().recordReceipt(receipt("none-3", "m3", std::nullopt)));
  EXPECT_FALSE(s().events().recordReceipt(receipt("read-2", "m3", "read")));
  EXPECT_TRUE(s().events().recordReceipt(receipt("read-3", "m3", "read")));
  EXPECT_TRUE(s().events().recordReceipt(receipt("read-3b", "m3", "read")));  // same time replaces
  ASSERT_TRUE(ctx().save().ok());
  reopen();
  EXPECT_EQ(storedEventIds(), (std::set<std::string>{"read-3b", "dlv-1", "carol-1", "none-3"}));
}

TEST_F(StorageEventsTest, LateMessageTakesPendingReceipts) {
  addMessage(*chat_, "m1", 1);
  s().events().recordReceipt(receipt("read-1", "m1", "read"));
  EXPECT_TRUE(s().events().recordReceipt(receipt("read-late", "late", "read")));
  EXPECT_TRUE(s().events().recordReceipt(receipt("played-late", "late", "played")));
  EXPECT_FALSE(s().events().receiptEvents("bob", "bob", "read").back()->targetTimestamp());
  auto late = addMessage(*chat_, "late", 5);
  s().events().applyStoredReceipts(*late);
  EXPECT_EQ(storedEventIds(), (std::set<std::string>{"read-late", "played-late"}));
  auto read = s().events().receiptEvents("bob", "bob", "read");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->targetTimestamp(), dateFromSeconds(5));
  EXPECT_FALSE(s().events().receiptEvents("bob", "bob", "played")[0]->targetTimestamp());
}

TEST_F(StorageEventsTest, LateEditsApplyWithinTheAuthorsWindow) {
  const double t0 = 1000;
  s().events().insertEventIfNew(edit("e1", "m1", "bob", "first", t0 + 10));
  auto e2 = edit("e2", "m1", "bob", "second", t0 + 86400);
  e2->setEntitiesJSON("[{\"type\":\"bold\",\"offset\":0,\"length\":1}]");
  s().events().insertEventIfNew(e2);
  s().events().insertEventIfNew(edit("e3", "m1", "bob", "too late", t0 + 86400.5));
  s().events().insertEventIfNew(edit("e4", "m1", "mallory", "not the author", t0 + 20));
  s().events().insertEventIfNew(makeEvent("bob", "e5", "m1", "bob", "edit", std::nullopt, t0 + 30));
  auto m = addMessage(*chat_, "m1", t0);
  m->setBody("original");
  EXPECT_TRUE(s().events().applyStoredEvents(*m, "me"));
  EXPECT_EQ(m->body(), std::optional<std::string>("second"));
  EXPECT_EQ(m->entitiesJSON(), e2->entitiesJSON());
  EXPECT_EQ(m->editedAt(), dateFromSeconds(t0 + 86400));
  EXPECT_FALSE(s().events().applyStoredEvents(*m, "me"));  // idempotent
}

TEST_F(StorageEventsTest, EditsThatNeverApply) {
  struct Case {
    const char* name;
    Kind kind;
    bool forwarded;
    bool hasId;
  };
  const std::array<Case, 5> cases{{{"file notice", Kind::fileNotif, false, true},
                                   {"file", Kind::fileReady, false, true},
                                   {"system", Kind::system, false, true},
                                   {"forwarded text", Kind::text, true, true},
                                   {"text without id", Kind::text, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = addMessage(*chat_, c.hasId ? "mx" : "", 1, c.kind);
    if (c.forwarded) m->setForwardedOriginalMessageId("orig");
    s().events().insertEventIfNew(edit(std::string("edit-") + c.name, "mx", "bob", "new", 2));
    EXPECT_FALSE(s().events().applyStoredEvents(*m, "me"));
    EXPECT_FALSE(m->body());
  }
}

TEST_F(StorageEventsTest, ChannelEditsByAnyoneAtAnyTimeAndOwnEditsAsSelf) {
  ChatPtr channel = s().chats().ensureRoomChat("g-ch", ChatKind::channel);
  auto post = addMessage(*channel, "p1", 0, Kind::text, false, "owner");
  s().events().insertEventIfNew(edit("c1", "p1", "admin", "late admin edit", 500000, "g-ch"));
  EXPECT_TRUE(s().events().applyStoredEvents(*post, "me"));
  EXPECT_EQ(post->body(), std::optional<std::string>("late admin edit"));
  // The admin of another channel names the same message id: nothing changes.
  s().events().insertEventIfNew(edit("c2", "p1", "admin", "from elsewhere", 600000, "g-other"));
  EXPECT_FALSE(s().events().applyStoredEvents(*post, "me"));
  EXPECT_EQ(post->body(), std::optional<std::string>("late admin edit"));

  auto own = addMessage(*chat_, "o1", 0, Kind::text, /*outgoing=*/true, "ignored");
  s().events().insertEventIfNew(edit("o-e", "o1", "me", "fixed", 5));
  EXPECT_TRUE(s().events().applyStoredEvents(*own, "me"));
  EXPECT_EQ(own->body(), std::optional<std::string>("fixed"));
}

class PostSyncTest : public StorageEventsTest {
 protected:
  void SetUp() override {
    StorageEventsTest::SetUp();
    channel_ = s().chats().ensureRoomChat("g-ch", ChatKind::channel);
    post_ = addMessage(*channel_, "p1", 0, Kind::post, false, "owner");
  }

  static std::string list(const std::vector<std::string>& ids) {
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& id : ids) arr.push_back({{"file_id", id}, {"type", "photo"}});
    return arr.dump();
  }

  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& a : s().posts().postAttachments(*post_)) {
      EXPECT_EQ(a->index(), static_cast<std::int64_t>(out.size()));
      out.push_back(a->fileId());
    }
    return out;
  }

  ChatPtr channel_;
  MessagePtr post_;
};

TEST_F(PostSyncTest, ListChanges) {
  EXPECT_FALSE(s().posts().syncPostAttachments(*post_, "[]"));
  EXPECT_TRUE(s().posts().syncPostAttachments(*post_, list({"a", "b", "c"})));
  EXPECT_EQ(s().posts().postAttachments(*post_)[0]->roomId(), "g-ch");
  EXPECT_FALSE(s().posts().syncPostAttachments(*post_, list({"a", "b", "c"})));
  auto b = s().posts().postAttachments(*post_)[1];
  const fs::path bFile = downloads() / "b.jpg";
  writeFile(bFile);
  b->setFilePath(bFile.string());
  b->setStateRaw("done");

  EXPECT_TRUE(s().posts().syncPostAttachments(*post_, list({"c", "b", "a"})));
  EXPECT_EQ(rows(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(s().posts().postAttachments(*post_)[1], b);
  EXPECT_EQ(b->stateRaw(), "done");

  EXPECT_TRUE(s().posts().syncPostAttachments(*post_, list({"new", "c", "a"})));
  EXPECT_EQ(rows(), (std::vector<std::string>{"new", "c", "a"}));
  EXPECT_FALSE(fs::exists(bFile));

  EXPECT_TRUE(s().posts().syncPostAttachments(*post_, R"([{"file_id":"","type":"photo"},
      {"file_id":"a","type":"photo"},{"file_id":"","type":"photo"},{"file_id":"c","type":"photo"}])"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"a", "c"}));

  EXPECT_FALSE(s().posts().syncPostAttachments(*post_, "{not json"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(s().posts().syncPostAttachments(*post_, R"([{"file_id":"","type":"photo"}])"));
  EXPECT_TRUE(rows().empty());
}

TEST_F(PostSyncTest, LatestEditWithMediaIsUsed) {
  auto withMedia = edit("pe1", "p1", "owner", "text 1", 1, "g-ch");
  withMedia->setMediaJSON(list({"x", "y"}));
  s().events().insertEventIfNew(withMedia);
  s().events().insertEventIfNew(edit("pe2", "p1", "owner", "text 2", 2, "g-ch"));
  EXPECT_TRUE(s().events().applyStoredEvents(*post_, "me"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(post_->body(), std::optional<std::string>("text 2"));
}

TEST_F(StorageEventsTest, DeletionLeavesOneTombstoneAndKeepsReceipts) {
  auto m = addMessage(*chat_, "m1", 1);
  s().events().insertEventIfNew(receipt("r1", "m1", "read"));
  s().events().insertEventIfNew(makeEvent("bob", "x1", "m1", "bob", "reaction", {}, 1));
  s().messages().deleteMessage(m, "bob", "me", "local", "local-delete:m1");
  EXPECT_EQ(s().messages().message(std::string("m1")), nullptr);
  EXPECT_EQ(storedEventIds(), (std::set<std::string>{"r1", "local-delete:m1"}));
  EXPECT_TRUE(s().events().deletionInfo("m1", "bob"));

  auto noWire = addMessage(*chat_, "", 2);
  s().messages().deleteMessage(noWire, "bob", "me", "local", "local-delete:");
  EXPECT_EQ(storedEventIds().size(), 2u);
}

TEST_F(StorageEventsTest, DeletionRule) {
  struct Case {
    const char* name;
    const char* deleter;
    std::optional<std::string> role;
    bool counts;
  };
  const std::array<Case, 6> cases{{{"local", "x", "local", true},
                                   {"owner", "x", "owner", true},
                                   {"admin", "x", "admin", true},
                                   {"the author", "bob", std::nullopt, true},
                                   {"another member", "x", std::nullopt, false},
                                   {"another member, other role", "x", "member", false}}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StoredEvents::deletionCounts(c.deleter, c.role, "bob"), c.counts);
    const std::string target = "t" + std::to_string(n++);
    EXPECT_FALSE(s().events().deletionInfo(target, "bob"));
    s().events().insertEventIfNew(
        makeEvent("bob", "d-" + target, target, c.deleter, "delete", c.role, 1));
    EXPECT_EQ(s().events().deletionInfo(target, "bob"), c.counts);
  }
}

TEST_F(StorageEventsTest, LatestIncomingMessage) {
  auto fileNotif = addMessage(*chat_, "", 1, Kind::fileNotif);
  fileNotif->setFileId("f1");
  addMessage(*chat_, "m-out", 2, Kind::text, true);
  addMessage(*chat_, "m-post", 3, Kind::post);
  addMessage(*chat_, "m-ready", 4, Kind::fileReady);
  addMessage(*chat_, "m-sys", 5, Kind::system);
  addMessage(*chat_, "", 6, Kind::text);
  EXPECT_EQ(s().messages().latestIncomingMessage(chat_->id()), fileNotif);
  for (int i = 0; i < 50; ++i)
    addMessage(*chat_, "o" + std::to_string(i), 10 + i, Kind::text, true);
  EXPECT_EQ(s().messages().latestIncomingMessage(chat_->id()), nullptr);
}

}  // namespace
}  // namespace kandro::store

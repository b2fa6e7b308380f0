// Incoming channel posts: what a post notice stores, the echo of an own
// post, repeated wire ids and media items that may not become files.
#include <array>
#include <string>

#include "app/groups/group_service_fixture.h"
#include "app/store/post_attachment.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;
using Kind = store::KandroChatMessage::MessageKind;

class GroupPostsTest : public GroupServiceFixture {
 protected:
  void SetUp() override {
    GroupServiceFixture::SetUp();
    state::GroupServiceHooks hooks;
    hooks.selfId = [this] { return self_; };
    hooks.onMediaArrived = [this](const store::MessagePtr& m) { arrived_.push_back(m); };
    hooks.onIncomingMessage = recordArrival();
    hooks.log = [this](const std::string& line) { logs_.push_back(line); };
    service_->setHooks(std::move(hooks));
  }

  void postNotice(const std::string& room, const std::string& sender, const std::string& wireId,
                  std::optional<json> body, std::optional<std::uint64_t> seq = std::nullopt) {
    json doc = {{"type", "event"}, {"room", room},         {"sender", sender},
                {"kind", "post"},  {"message_id", wireId}, {"ts", 1'700'000'500'000}};
    if (body) doc["body"] = *body;
    if (seq) doc["seq"] = *seq;
    notice(doc);
  }

  std::vector<store::AttachmentPtr> attachments(const store::MessagePtr& post) {
    return storage_.posts().postAttachments(*post);
  }

  std::vector<store::MessagePtr> arrived_;
};

TEST_F(GroupPostsTest, NoticesThatStoreNothing) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  const std::array<std::pair<const char*, std::optional<json>>, 5> cases{{
      {"no body", std::nullopt},
      {"no post", json{{"text", "x"}}},
      {"text of the wrong type", json{{"post", {{"text", 5}}}}},
      {"quiz answer as a string", json{{"post",
                                        {{"poll",
                                          {{"question", "Q"},
                                           {"options", json::array({"a"})},
                                           {"quiz", {{"correct", "0"}}}}}}}}},
      {"media without a type", json{{"post", {{"media", {{{"file_id", "f"}}}}}}}},
  }};
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    postNotice("g-news", "olga", std::string("w-") + name, body);
    EXPECT_TRUE(rows(*chat).empty());
  }
  EXPECT_TRUE(arrived_.empty());
  EXPECT_EQ(chat->unreadCount(), 0);
}

TEST_F(GroupPostsTest, ANewPostIsStoredWithItsPollAndAttachments) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  postNotice(
      "g-news", "me", "w1",
      json{{"post",
            {{"text", "launch"},
             {"entities", {{{"type", "bold"}, {"offset", 0}, {"length", 6}}}},
             {"media",
              {{{"file_id", "f-a"}, {"type", "photo"}, {"w", 640}, {"h", 480}},
               {{"file_id", ""}, {"type", "photo"}},
               {{"file_id", "f-c"}, {"type", "video"}, {"duration_ms", 1200}}}},
             {"poll", {{"question", "Q"}, {"options", {"a", "b"}}, {"quiz", {{"correct", 1}}}}}}}},
      7);
  auto stored = rows(*chat);
  ASSERT_EQ(stored.size(), 1u);
  const store::MessagePtr& p = stored[0];
  EXPECT_EQ(p->kind(), Kind::post);
  EXPECT_EQ(p->body(), std::optional<std::string>("launch"));
  EXPECT_EQ(p->senderKandroId(), "me");
  EXPECT_FALSE(p->isOutgoing());  // the own user on another device, in a channel
  EXPECT_EQ(p->seq(), std::optional<std::int64_t>(7));
  EXPECT_EQ(p->messageId(), std::optional<std::string>("w1"));
  EXPECT_TRUE(p->entitiesJSON());
  EXPECT_EQ(json::parse(*p->pollJSON()),
            json::parse(R"({"question":"Q","options":["a","b"],"quiz":{"correct":[1]}})"));
  EXPECT_FALSE(p->pendingSince());
  auto media = attachments(p);
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0]->fileId(), "f-a");
  EXPECT_EQ(media[0]->index(), 0);
  EXPECT_EQ(media[0]->width(), std::optional<std::int64_t>(640));
  EXPECT_EQ(media[0]->stateRaw(), "idle");
  EXPECT_EQ(media[0]->roomId(), "g-news");
  EXPECT_EQ(media[1]->fileId(), "f-c");
  EXPECT_EQ(media[1]->index(), 2);
  EXPECT_EQ(chat->unreadCount(), 1);
  ASSERT_EQ(arrived_.size(), 1u);
  EXPECT_EQ(arrived_[0], p);
  EXPECT_EQ(chat->cursorSeq(), std::optional<std::int64_t>(7));
  EXPECT_TRUE(arrivals_.empty()) << "the own post from another device asks for no attention";
  postNotice("g-news", "olga", "w3", json{{"post", {{"text", "news"}}}}, 8);
  EXPECT_EQ(arrivals_, std::vector<std::string>{"g-news olga post"});

  // The same post in a group, from the own user, is outgoing.
  store::ChatPtr group = roomChat("g-team", store::ChatKind::group);
  postNotice("g-team", "me", "w2", json{{"post", json::object()}});
  ASSERT_EQ(rows(*group).size(), 1u);
  EXPECT_TRUE(rows(*group)[0]->isOutgoing());
  EXPECT_EQ(rows(*group)[0]->body(), std::optional<std::string>(""));
  EXPECT_FALSE(rows(*group)[0]->entitiesJSON());
  EXPECT_FALSE(rows(*group)[0]->pollJSON());
}

TEST_F(GroupPostsTest, TheEchoOfAnOwnPostEndsItsPendingMark) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  auto own = [&](const std::string& wireId) {
    auto m = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::post, "g-news",
                                            false, store::KandroChatMessage::FileState::idle,
                                            store::dateFromSeconds(1'600'000'000));
    m->setMessageId(wireId);
    m->setPendingSince(m->timestamp());
    context_->insert(m);
    return m;
  };
  auto sequenced = own("w1");
  postNotice("g-news", "me", "w1", json{{"post", {{"text", "other text"}}}}, 7);
  EXPECT_EQ(sequenced->seq(), std::optional<std::int64_t>(7));
  EXPECT_FALSE(sequenced->pendingSince());
  EXPECT_EQ(store::secondsSince1970(sequenced->timestamp()), 1'700'000'500.0);
  EXPECT_FALSE(sequenced->body());

  // Without a sequence number the mark goes all the same.
  auto bare = own("w2");
  postNotice("g-news", "me", "w2", json{{"post", json::object()}});
  EXPECT_FALSE(bare->pendingSince());
  EXPECT_FALSE(bare->seq());

  EXPECT_EQ(rows(*chat).size(), 2u);
  EXPECT_EQ(chat->unreadCount(), 0);
  EXPECT_TRUE(arrived_.empty());
}

TEST_F(GroupPostsTest, ARepeatedWireIdRefreshesOnlyARowOfTheSameSender) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  const json poll = {{"post", {{"poll", {{"question", "Q"}, {"options", {"a", "b"}}}}}}};
  postNotice("g-news", "olga", "w1", json{{"post", {{"text", "first"}}}}, 3);
  store::MessagePtr row = rows(*chat).at(0);

  postNotice("g-news", "mallory", "w1", poll, 9);
  EXPECT_EQ(row->seq(), std::optional<std::int64_t>(3));
  EXPECT_FALSE(row->pollJSON());

  postNotice("g-news", "olga", "w1", poll);
  EXPECT_EQ(row->seq(), std::optional<std::int64_t>(3));
  ASSERT_TRUE(row->pollJSON());
  EXPECT_EQ(row->body(), std::optional<std::string>("first"));

  // A poll already stored is not replaced.
  postNotice("g-news", "olga", "w1",
             json{{"post", {{"poll", {{"question", "Other"}, {"options", json::array({"x"})}}}}}});
  EXPECT_EQ(json::parse(*row->pollJSON())["question"], "Q");
  EXPECT_EQ(rows(*chat).size(), 1u);
  EXPECT_EQ(chat->unreadCount(), 1);
}

TEST_F(GroupPostsTest, APostDeletedBeforeItArrivedIsNotStored) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  storage_.events().insertEventIfNew(store::MessageEvent::make("g-news", "ev-1", "w1", "adam",
                                                               "delete", std::string("owner"),
                                                               std::nullopt, false, clock_.now()));
  postNotice("g-news", "olga", "w1", json{{"post", {{"text", "gone"}}}}, 4);
  EXPECT_TRUE(rows(*chat).empty());
}

TEST_F(GroupPostsTest, MediaThatWouldNameAPathOutsideItsFolderIsRefused) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  struct Item {
    const char* type;
    const char* fileId;
    bool kept;
  };
  const std::array<Item, 10> items{{
      {"photo", "good_id-1", true},
      {"../x", "f1", false},
      {"photo/..", "f2", false},
      {"", "f3", false},
      {"document", "f4", false},
      {"photo", "a/b", false},
      {"photo", "..", false},
      {"photo", "a.b", false},
      {"video_note", "f5", true},
      {"sticker", "f 6", false},
  }};
  json media = json::array();
  for (const Item& i : items) media.push_back({{"file_id", i.fileId}, {"type", i.type}});
  postNotice("g-news", "olga", "w1", json{{"post", {{"media", media}}}}, 1);

  auto stored = rows(*chat);
  ASSERT_EQ(stored.size(), 1u);
  std::vector<std::string> kept;
  for (const auto& a : attachments(stored[0])) kept.push_back(a->fileId());
  std::vector<std::string> expected;
  for (const Item& i : items) {
    if (i.kept) expected.push_back(i.fileId);
  }
  EXPECT_EQ(kept, expected);
  std::size_t refusals = 0;
  for (const auto& line : logs_) {
    if (line.find("refused") != std::string::npos) ++refusals;
  }
  EXPECT_EQ(refusals, items.size() - expected.size());
}

}  // namespace
}  // namespace kandro::groups

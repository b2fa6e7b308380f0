// Incoming group media and files: which row a notice stores, what a sealed
// descriptor keeps, later copies of a stored row, the echo of an own upload,
// and the arrivals that count, sound and start a download.
#include <array>
#include <string>

#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;
using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

class GroupMediaTest : public GroupServiceFixture {
 protected:
  void SetUp() override {
    GroupServiceFixture::SetUp();
    state::GroupServiceHooks hooks;
    hooks.selfId = [this] { return self_; };
    hooks.isOnScreen = [this](const store::Chat&) { return onScreen_; };
    hooks.onIncomingSound = [this](const store::Chat&) { ++sounds_; };
    hooks.onIncomingMessage = recordArrival();
    hooks.onMediaArrived = [this](const store::MessagePtr& m) { arrived_.push_back(m); };
    hooks.ownFileCard = [this](const std::string& id, const std::string& name,
                               const store::Chat&) -> store::MessagePtr {
      cardAsked_.push_back(id + "|" + name);
      return ownCard_;
    };
    service_->setHooks(std::move(hooks));
  }

  void mediaNotice(const std::string& room, const std::string& sender, const std::string& kind,
                   std::optional<json> body, std::optional<std::uint64_t> seq = std::nullopt,
                   bool e2e = false, bool replay = false, const std::string& wireId = "w1") {
    json doc = {{"type", "event"}, {"room", room},         {"sender", sender},
                {"kind", kind},    {"message_id", wireId}, {"ts", 1'700'000'500'000}};
    if (body) doc["body"] = *body;
    if (seq) doc["seq"] = *seq;
    if (e2e) doc["e2e"] = true;
    if (replay) doc["replay"] = true;
    notice(doc);
  }

  static json photo(json extra = json::object()) {
    json m = {{"file_id", "f1"}, {"type", "photo"}, {"mime", "image/jpeg"},
              {"size", 2048},    {"w", 640},        {"h", 480}};
    m.update(extra);
    return json{{"media", m}};
  }

  std::vector<store::MessagePtr> arrived_;
  std::vector<std::string> cardAsked_;
  store::MessagePtr ownCard_;
};

TEST_F(GroupMediaTest, EachNoticeStoresItsKindOfRow) {
  struct Case {
    const char* name;
    store::ChatKind chatKind;
    const char* sender;
    const char* kind;
    json body;
    bool e2e;
    std::optional<Kind> stored;  // none: nothing is stored
    bool outgoing = false;
    std::optional<std::string> fileName = std::nullopt;
    std::optional<std::int64_t> fileSize = std::nullopt;
    bool sealed = false;  // keeps the descriptor with its key
    bool arrives = false;
  };
  const json key = {{"key", "k32"}, {"name", "holiday.jpg"}, {"expires_at", 1'800'000'000'000}};
  const std::array<Case, 11> cases{{
      {"a picture in a group", store::ChatKind::group, "olga", "media", photo(), false, Kind::media,
       false, std::nullopt, 2048, false, true},
      {"the own picture in a group", store::ChatKind::group, "me", "media", photo(), false,
       Kind::media, true, std::nullopt, 2048, false, true},
      {"the own picture in a channel", store::ChatKind::channel, "me", "media", photo(), false,
       Kind::media, false, std::nullopt, 2048, false, true},
      {"encrypted without a key", store::ChatKind::group, "olga", "media", photo(), true,
       Kind::media, false, std::nullopt, 2048, false, true},
      {"a key in the clear", store::ChatKind::group, "olga", "media", photo(key), false,
       Kind::media, false, std::nullopt, 2048, false, true},
      {"a sealed picture", store::ChatKind::group, "olga", "media", photo(key), true, Kind::media,
       false, std::nullopt, 2048, true, true},
      {"a sealed file without a name", store::ChatKind::group, "olga", "media",
       json{{"media", {{"file_id", "f1"}, {"type", "file"}, {"mime", "text/plain"}, {"key", "k"}}}},
       true, Kind::fileNotif, false, std::string("f1"), std::nullopt, true, false},
      {"a sealed file with a name", store::ChatKind::group, "olga", "media",
       json{{"media",
             {{"file_id", "f1"}, {"type", "file"}, {"size", 9}, {"key", "k"}, {"name", "a.txt"}}}},
       true, Kind::fileNotif, false, std::string("a.txt"), 9, true, false},
      {"a file without name or size", store::ChatKind::group, "olga", "file",
       json{{"file", {{"file_id", "f1"}}}}, false, Kind::fileNotif, false, std::string("file"), 0,
       false, false},
      {"a file notice carrying media", store::ChatKind::group, "olga", "file", photo(), false,
       std::nullopt},
      {"a media notice carrying a file", store::ChatKind::group, "olga", "media",
       json{{"file", {{"file_id", "f1"}, {"filename", "a.txt"}}}}, false, std::nullopt},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string room = "g-" + std::to_string(++n);
    store::ChatPtr chat = roomChat(room, c.chatKind);
    arrived_.clear();
    mediaNotice(room, c.sender, c.kind, c.body, 5, c.e2e);
    const auto stored = rows(*chat);
    if (!c.stored) {
      EXPECT_TRUE(stored.empty());
      continue;
    }
    ASSERT_EQ(stored.size(), 1u);
    const store::MessagePtr& row = stored[0];
    EXPECT_EQ(row->kind(), *c.stored);
    EXPECT_EQ(row->isOutgoing(), c.outgoing);
    EXPECT_EQ(row->senderKandroId(), c.sender);
    EXPECT_EQ(row->fileId(), std::optional<std::string>("f1"));
    EXPECT_EQ(row->fileState(), FileState::idle);
    EXPECT_FALSE(row->filePath());
    EXPECT_EQ(row->seq(), std::optional<std::int64_t>(5));
    EXPECT_EQ(row->fileSize(), c.fileSize);
    if (c.fileName) {
      EXPECT_EQ(row->fileName(), c.fileName);
    }
    // A plain file is known by its file id alone.
    EXPECT_EQ(row->messageId(),
              std::string(c.kind) == "file" ? std::nullopt : std::optional<std::string>("f1"));
    EXPECT_EQ(row->sealedMediaJSON().has_value(), c.sealed);
    // A key that came without end-to-end encryption is kept nowhere.
    if (c.sealed) {
      EXPECT_TRUE(json::parse(*row->sealedMediaJSON()).contains("key"));
    }
    if (*c.stored == Kind::media) {
      EXPECT_EQ(row->mediaType(), std::optional<std::string>("photo"));
      EXPECT_EQ(row->mediaWidth(), std::optional<std::int64_t>(640));
    }
    EXPECT_EQ(chat->unreadCount(), c.outgoing ? 0 : 1);
    EXPECT_EQ(arrived_.size(), c.arrives ? 1u : 0u);
  }
}

TEST_F(GroupMediaTest, ASealedRowExpiresWhenItsDescriptorSays) {
  store::ChatPtr chat = roomChat("g-sealed");
  mediaNotice("g-sealed", "olga", "media",
              photo({{"key", "k"}, {"name", "n.jpg"}, {"expires_at", 1'800'000'000'500}}), 3, true);
  const store::MessagePtr row = rows(*chat).at(0);
  ASSERT_TRUE(row->mediaExpiresAt());
  EXPECT_EQ(store::secondsSince1970(*row->mediaExpiresAt()), 1'800'000'000.5);
  const json kept = json::parse(*row->sealedMediaJSON());
  EXPECT_EQ(kept["name"], "n.jpg");
  EXPECT_EQ(kept["file_id"], "f1");
}

TEST_F(GroupMediaTest, NoticesThatStoreNothing) {
  store::ChatPtr chat = roomChat("g-x");
  const std::array<std::pair<const char*, std::optional<json>>, 4> cases{{
      {"no body", std::nullopt},
      {"not a body", json("text")},
      {"an empty file id", json{{"media", {{"file_id", ""}, {"type", "photo"}}}}},
      {"a media record without a type", json{{"media", {{"file_id", "f1"}}}}},
  }};
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    mediaNotice("g-x", "olga", "media", body, 2);
  }
  EXPECT_TRUE(rows(*chat).empty());
  EXPECT_TRUE(arrived_.empty());
  EXPECT_EQ(chat->unreadCount(), 0);
}

TEST_F(GroupMediaTest, ALaterCopyRefreshesOnlyARowOfItsOwnSender) {
  store::ChatPtr chat = roomChat("g-x");
  mediaNotice("g-x", "olga", "media", photo(), 3);
  ASSERT_EQ(rows(*chat).size(), 1u);
  const store::MessagePtr row = rows(*chat)[0];
  row->setPendingSince(row->timestamp());

  // Without a sequence number, or from someone else, nothing changes.
  mediaNotice("g-x", "olga", "media", photo(), std::nullopt, false, false, "w2");
  mediaNotice("g-x", "olga", "media", photo(), 0, false, false, "w3");
  mediaNotice("g-x", "mallory", "media", photo(), 9, false, false, "w4");
  EXPECT_EQ(row->seq(), std::optional<std::int64_t>(3));
  EXPECT_TRUE(row->pendingSince());

  // The sender's copy with a sequence number gives it the service's place.
  mediaNotice("g-x", "olga", "media", photo(), 8, false, true, "w5");
  EXPECT_EQ(row->seq(), std::optional<std::int64_t>(8));
  EXPECT_FALSE(row->pendingSince());
  EXPECT_EQ(rows(*chat).size(), 1u);
  EXPECT_EQ(chat->unreadCount(), 1);
  EXPECT_EQ(arrived_.size(), 1u);
  EXPECT_EQ(sounds_, 1);

  // A row another path stored under the file id is found the same way.
  auto other = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::text, "ivan",
                                              false, FileState::idle, clock_.now());
  other->setMessageId("f-other");
  context_->insert(other);
  mediaNotice("g-x", "ivan", "file", json{{"file", {{"file_id", "f-other"}}}}, 11);
  EXPECT_EQ(other->seq(), std::optional<std::int64_t>(11));
  EXPECT_EQ(rows(*chat).size(), 2u);
}

TEST_F(GroupMediaTest, TheEchoOfAnOwnFileFindsItsCard) {
  store::ChatPtr chat = roomChat("g-x");
  ownCard_ =
      store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::fileNotif, "me", true,
                                     FileState::uploaded, store::dateFromSeconds(1'600'000'000));
  ownCard_->setFileId("card-1");
  ownCard_->setPendingSince(ownCard_->timestamp());
  context_->insert(ownCard_);

  // Only an own file is looked for among the cards.
  mediaNotice("g-x", "olga", "file", json{{"file", {{"file_id", "f9"}, {"filename", "b.pdf"}}}}, 4,
              false, false, "w-olga");
  EXPECT_TRUE(cardAsked_.empty());

  mediaNotice("g-x", "me", "file", json{{"file", {{"file_id", "f1"}, {"filename", "a.pdf"}}}}, 6);
  EXPECT_EQ(cardAsked_, std::vector<std::string>{"f1|a.pdf"});
  EXPECT_EQ(ownCard_->seq(), std::optional<std::int64_t>(6));
  EXPECT_FALSE(ownCard_->pendingSince());
  EXPECT_EQ(store::secondsSince1970(ownCard_->timestamp()), 1'700'000'500.0);
  EXPECT_EQ(ownCard_->messageId(), std::optional<std::string>("f1"));
  EXPECT_EQ(rows(*chat).size(), 2u);
  EXPECT_EQ(chat->unreadCount(), 1);
}

TEST_F(GroupMediaTest, ArrivalsFollowPagingReplayMutingAndDeletion) {
  store::ChatPtr chat = roomChat("g-x");
  // A page of history being fetched: stored, not counted, no download.
  service_->sync().loadHistory("g-x", {});
  ASSERT_EQ(sent_.size(), 1u);
  mediaNotice("g-x", "olga", "media", photo(), 2, false, true, "w1");
  EXPECT_EQ(rows(*chat).size(), 1u);
  EXPECT_EQ(chat->unreadCount(), 0);
  EXPECT_TRUE(arrived_.empty());
  answer(1, {{"ok", true}, {"more", true}});

  // A replayed file counts as unread and sounds no alert.
  mediaNotice("g-x", "olga", "file", json{{"file", {{"file_id", "f2"}}}}, 3, false, true, "w2");
  EXPECT_EQ(chat->unreadCount(), 1);
  EXPECT_EQ(sounds_, 0);

  // A muted chat counts and stays silent.
  chat->setIsMuted(true);
  mediaNotice("g-x", "olga", "media", photo({{"file_id", "f3"}}), 4, false, false, "w3");
  EXPECT_EQ(chat->unreadCount(), 2);
  EXPECT_EQ(sounds_, 0);
  EXPECT_EQ(arrived_.size(), 1u);

  // Deleted by its sender before it arrived: it stays away.
  notice({{"type", "event"},
          {"room", "g-x"},
          {"sender", "olga"},
          {"kind", "delete"},
          {"message_id", "ev-9"},
          {"body", {{"delete", {{"message_id", "w4"}}}}}});
  mediaNotice("g-x", "olga", "media", photo({{"file_id", "f4"}}), 5, false, false, "w4");
  EXPECT_EQ(rows(*chat).size(), 3u);
  EXPECT_EQ(arrived_.size(), 1u);
  EXPECT_TRUE(arrivals_.empty()) << "nothing above asks for attention";

  // Live in a chat that is not muted: a photo, a file; not the own ones.
  chat->setIsMuted(false);
  mediaNotice("g-x", "olga", "media", photo({{"file_id", "f5"}}), 6, false, false, "w5");
  mediaNotice("g-x", "olga", "file", json{{"file", {{"file_id", "f6"}}}}, 7, false, false, "w6");
  mediaNotice("g-x", "me", "file", json{{"file", {{"file_id", "f7"}}}}, 8, false, false, "w7");
  EXPECT_EQ(arrivals_, (std::vector<std::string>{"g-x olga media", "g-x olga fileNotif"}));
}

}  // namespace
}  // namespace kandro::groups

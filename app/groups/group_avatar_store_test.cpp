// The group avatar cache: revisions, the fetch of missing pictures with its
// pauses, sealed pictures, the per-user disk layout and what reaches the
// profile store; and the group service feeding it.
#include "app/groups/group_avatar_store.h"

#include <array>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/groups/group_service_fixture.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/state/manual_clock.h"

namespace kandro::groups {
namespace {

using profile::ProfileDraft;
using profile::readFileBytes;

app::GroupAvatarWire avatarOf(std::int64_t rev, const char* kind, const char* color = nullptr,
                              const char* emoji = nullptr) {
  app::GroupAvatarWire a;
  a.rev = rev;
  if (kind) a.kind = kind;
  if (color) a.color = color;
  if (emoji) a.emoji = emoji;
  return a;
}

struct Asked {
  std::string room;
  std::optional<std::string> invite;
  std::function<void(app::GroupOpPayload)> done;
};

app::GroupOpPayload pictureReply(std::int64_t rev, const char* kind, const QByteArray& bytes) {
  app::GroupOpPayload reply("avatar_get", std::nullopt);
  reply.ok = true;
  reply.avatar = avatarOf(rev, kind);
  reply.avatarData = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  return reply;
}

class GroupAvatarStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    profiles_ = std::make_unique<profile::ProfileStore>(
        clock_, profile::ProfileStore::Folders{dir_.path(), dir_.path() + "/caches"});
    store_ = makeStore();
    store_->load("alice");
  }

  std::unique_ptr<GroupAvatarStore> makeStore() {
    auto store = std::make_unique<GroupAvatarStore>(clock_, dir_.path());
    store->setProfiles(profiles_.get());
    store->setOperations(
        [this](const std::string& room, const QByteArray& sealed) -> std::optional<QByteArray> {
          opened_.push_back(room);
          if (!openWorks_) return std::nullopt;
          return "open:" + sealed;
        },
        [this](const std::string& room, const std::optional<std::string>& invite,
               std::function<void(app::GroupOpPayload)> done) {
          asked_.push_back({room, invite, std::move(done)});
        });
    return store;
  }

  QString file(const std::string& room, const char* suffix) const {
    return store_->directory("alice") + "/" + QString::fromStdString(room) + suffix;
  }
  std::optional<ProfileDraft> shown(const char* room) const {
    auto it = profiles_->rooms().find(room);
    if (it == profiles_->rooms().end()) return std::nullopt;
    return it->second;
  }

  QTemporaryDir dir_;
  state::testing::ManualClock clock_{store::dateFromSeconds(1'700'000'000)};
  std::unique_ptr<profile::ProfileStore> profiles_;
  std::unique_ptr<GroupAvatarStore> store_;
  std::vector<Asked> asked_;
  std::vector<std::string> opened_;
  bool openWorks_ = true;
};

TEST_F(GroupAvatarStoreTest, RevisionsDecideWhatIsAppliedAndFetched) {
  store_->apply("g1", avatarOf(5, "photo"), QByteArray("pic5"));
  EXPECT_TRUE(asked_.empty()) << "bytes came with the avatar";
  EXPECT_EQ(readFileBytes(file("g1", ".img")), QByteArray("pic5"));
  ASSERT_TRUE(shown("g1"));
  EXPECT_EQ(shown("g1")->avatar, QByteArray("pic5"));

  // Older: nothing changes. Same revision without bytes: nothing fetched.
  store_->apply("g1", avatarOf(4, "color", "#ff0000"), std::nullopt);
  EXPECT_EQ(store_->entries().at("g1").avatar.kind, "photo");
  store_->apply("g1", avatarOf(5, "photo"), std::nullopt);
  EXPECT_TRUE(asked_.empty());

  // The same revision is applied again: the file is written anew.
  QFile::remove(file("g1", ".img"));
  store_->apply("g1", avatarOf(5, "photo"), QByteArray("again"));
  EXPECT_EQ(readFileBytes(file("g1", ".img")), QByteArray("again"));

  // Photo to colour: the picture goes and the colour is shown.
  store_->apply("g1", avatarOf(6, "color", "#00ff00"), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(file("g1", ".img")));
  EXPECT_FALSE(store_->entries().at("g1").imageRev);
  ASSERT_TRUE(shown("g1"));
  EXPECT_FALSE(shown("g1")->avatar);
  EXPECT_EQ(shown("g1")->avatarColor, "#00ff00");

  // Back to a photo without bytes: one fetch, however often it is applied.
  store_->apply("g1", avatarOf(7, "photo"), std::nullopt, std::string("inv"));
  store_->apply("g1", avatarOf(7, "photo"), std::nullopt);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].room, "g1");
  EXPECT_EQ(asked_[0].invite, "inv");
  EXPECT_TRUE(store_->asking().count("g1"));
  asked_[0].done(pictureReply(7, "photo", "pic7"));
  EXPECT_FALSE(store_->asking().count("g1"));
  EXPECT_EQ(store_->entries().at("g1").imageRev, 7);
  EXPECT_EQ(readFileBytes(file("g1", ".img")), QByteArray("pic7"));
  EXPECT_EQ(shown("g1")->avatar, QByteArray("pic7"));

  // Emoji and unknown kinds.
  store_->apply("g1", avatarOf(8, "emoji", "#123456", "🐙"), std::nullopt);
  EXPECT_EQ(shown("g1")->avatarEmoji, "🐙");
  EXPECT_EQ(shown("g1")->avatarColor, "#123456");
  store_->apply("g1", avatarOf(9, "hologram"), std::nullopt);
  EXPECT_FALSE(shown("g1")) << "an unknown kind removes the published avatar";
}

TEST_F(GroupAvatarStoreTest, FetchAsksAgainWhileTheServerIsBehindThenGivesUp) {
  store_->apply("g1", avatarOf(10, "photo"), std::nullopt);
  const std::array<double, 3> pauses{0.5, 2.0, 5.0};
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    ASSERT_EQ(asked_.size(), i + 1);
    asked_.back().done(pictureReply(9, "photo", "old"));
    clock_.advance(pauses[i] - 0.01);
    EXPECT_EQ(asked_.size(), i + 1) << "asked again before pause " << i << " ended";
    clock_.advance(0.02);
  }
  ASSERT_EQ(asked_.size(), 4u);
  asked_.back().done(pictureReply(9, "photo", "old"));
  clock_.advance(60);
  EXPECT_EQ(asked_.size(), 4u);
  EXPECT_FALSE(store_->asking().count("g1"));
  EXPECT_FALSE(store_->entries().at("g1").imageRev) << "an older picture is not stored";
  EXPECT_FALSE(QFileInfo::exists(file("g1", ".img")));

  // A refused fetch stores nothing and lets the next apply ask again.
  store_->apply("g1", avatarOf(10, "photo"), std::nullopt);
  ASSERT_EQ(asked_.size(), 5u);
  app::GroupOpPayload refused("avatar_get", "g1");
  refused.ok = false;
  asked_.back().done(refused);
  EXPECT_FALSE(store_->asking().count("g1"));
  store_->apply("g1", avatarOf(10, "photo"), std::nullopt);
  EXPECT_EQ(asked_.size(), 6u);
}

TEST_F(GroupAvatarStoreTest, SealedPicturesAreOpenedBeforeTheyAreStored) {
  store_->apply("g1", avatarOf(2, "sealed"), QByteArray("first"));
  store_->apply("g1", avatarOf(3, "sealed"), std::nullopt);
  ASSERT_EQ(asked_.size(), 1u);
  openWorks_ = false;
  asked_[0].done(pictureReply(3, "sealed", "box"));
  EXPECT_EQ(opened_, std::vector<std::string>{"g1"});
  EXPECT_EQ(readFileBytes(file("g1", ".img")), QByteArray("first")) << "a failed open keeps it";

  openWorks_ = true;
  store_->apply("g1", avatarOf(3, "sealed"), std::nullopt);
  ASSERT_EQ(asked_.size(), 2u);
  asked_[1].done(pictureReply(3, "sealed", "box"));
  EXPECT_EQ(readFileBytes(file("g1", ".img")), QByteArray("open:box"));
  // Opened pictures are plain bytes: owner-only file in an owner-only folder.
  EXPECT_EQ(QFile::permissions(file("g1", ".img")) & 0x0077, 0);
  EXPECT_EQ(QFileInfo(store_->directory("alice")).permissions() & 0x0077, 0);
}

TEST_F(GroupAvatarStoreTest, EventRevisionsOnlyRise) {
  struct Case {
    const char* name;
    bool entry;
    std::optional<std::int64_t> held;
    std::int64_t given;
    std::int64_t after;
  };
  const std::array<Case, 6> cases{{
      {"no entry", false, std::nullopt, 5, 0},
      {"none held, zero", true, std::nullopt, 0, 0},
      {"none held, positive", true, std::nullopt, 3, 3},
      {"lower", true, 7, 4, 7},
      {"equal", true, 7, 7, 7},
      {"higher", true, 7, 9, 9},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->remove("g");
    if (c.entry) store_->apply("g", avatarOf(1, "color", "#fff"), std::nullopt);
    if (c.held) store_->recordEventRev("g", *c.held);
    store_->recordEventRev("g", c.given);
    EXPECT_EQ(store_->eventRev("g"), c.after);
    EXPECT_EQ(store_->rev("g"), c.entry ? 1 : 0);
  }
  // Saved at once: a fresh store reads it back.
  auto again = makeStore();
  again->load("alice");
  EXPECT_EQ(again->eventRev("g"), 9);
}

TEST_F(GroupAvatarStoreTest, DiskLayoutSurvivesARestartAndSkipsBadFiles) {
  store_->apply("g1", avatarOf(4, "gif"), QByteArray("GIF89a"));
  store_->apply("g2", avatarOf(2, "color", "#abcdef"), std::nullopt);
  const QString dir = store_->directory("alice");
  profile::writeFileAtomically(dir + "/broken.json", "{not json");
  profile::writeFileAtomically(dir + "/noavatar.json", R"({"imageRev":3})");

  EXPECT_EQ(readFileBytes(file("g1", ".json")),
            QByteArray(R"({"avatar":{"kind":"gif","rev":4},"imageRev":4})"));
  EXPECT_EQ(readFileBytes(file("g2", ".json")),
            QByteArray(R"({"avatar":{"color":"#abcdef","kind":"color","rev":2}})"));
  EXPECT_FALSE(QFileInfo::exists(file("g2", ".img")));

  profiles_->setRoom("g1", std::nullopt);
  profiles_->setRoom("g2", std::nullopt);
  auto restarted = makeStore();
  restarted->load("alice");
  EXPECT_EQ(restarted->entries().size(), 2u);
  EXPECT_EQ(restarted->entries().at("g1").imageRev, 4);
  ASSERT_TRUE(shown("g1"));
  EXPECT_EQ(shown("g1")->avatar, QByteArray("GIF89a"));
  EXPECT_EQ(shown("g2")->avatarColor, "#abcdef");
  EXPECT_TRUE(QFileInfo::exists(dir + "/broken.json")) << "bad files stay on disk";
  EXPECT_TRUE(asked_.empty());

  // Another user, or none, forgets the entries and their published avatars.
  restarted->load("");
  EXPECT_TRUE(restarted->entries().empty());
  EXPECT_TRUE(profiles_->rooms().empty());
  EXPECT_TRUE(QFileInfo::exists(file("g1", ".json"))) << "nothing deleted on disk";

  // Sign-out removes the folder; loading the same user again starts empty.
  store_->apply("g3", avatarOf(1, "color", "#000"), std::nullopt);
  profiles_->removeCaches("alice");
  EXPECT_FALSE(QFileInfo::exists(dir));
  store_->load("alice");
  EXPECT_TRUE(store_->entries().empty());
}

TEST_F(GroupAvatarStoreTest, RoomIdsThatAreNotPlainNamesStayInMemory) {
  const std::array<const char*, 6> ids{"", ".", "..", "../x", "a/b", "a\\b"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(GroupAvatarStore::isPlainName(id));
    store_->apply(id, avatarOf(3, "photo"), QByteArray("mem"));
    ASSERT_TRUE(store_->entries().count(id));
    ASSERT_TRUE(shown(id));
    EXPECT_EQ(shown(id)->avatar, QByteArray("mem"));
    store_->remove(id);
    EXPECT_FALSE(shown(id));
  }
  EXPECT_TRUE(GroupAvatarStore::isPlainName("room-1.x"));
  QDir root(dir_.path() + "/group-avatars");
  QStringList written;
  for (const QFileInfo& f : QDir(store_->directory("alice")).entryInfoList(QDir::Files)) {
    written << f.fileName();
  }
  EXPECT_TRUE(written.isEmpty()) << written.join(",").toStdString();
  EXPECT_EQ(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// The service feeds the store: group records apply their avatar, and a
// missing picture is asked for with "avatar_get" through the service.
class GroupAvatarServiceTest : public testing::GroupServiceFixture {
 protected:
  void SetUp() override {
    GroupServiceFixture::SetUp();
    profiles_ = std::make_unique<profile::ProfileStore>(
        clock_, profile::ProfileStore::Folders{dir_.path(), dir_.path() + "/caches"});
    avatars_ = new GroupAvatarStore(clock_, dir_.path(), service_.get());
    avatars_->setProfiles(profiles_.get());
    service_->useAvatarStore(avatars_);
    service_->loadAvatars("me");
  }

  std::unique_ptr<profile::ProfileStore> profiles_;
  GroupAvatarStore* avatars_ = nullptr;
};

TEST_F(GroupAvatarServiceTest, InfoRecordsBringAvatarsAndMissingPicturesAreFetched) {
  roomChat("g1");
  service_->sync().loadInfo({"g1"}, {});
  ASSERT_EQ(sent_.size(), 1u);
  answer(1, {{"ok", true},
             {"groups", {{{"room_id", "g1"}, {"avatar", {{"rev", 3}, {"kind", "photo"}}}}}}});
  EXPECT_EQ(avatars_->rev("g1"), 3);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].op, "avatar_get");
  EXPECT_EQ(sent_[1].roomId, "g1");
  answer(2, {{"ok", true},
             {"avatar", {{"rev", 3}, {"kind", "photo"}}},
             {"avatar_data", QByteArray("png!").toBase64().toStdString()}});
  ASSERT_TRUE(profiles_->rooms().count("g1"));
  EXPECT_EQ(profiles_->rooms().at("g1").avatar, QByteArray("png!"));

  // Without a connection the fetch is refused and stores nothing.
  service_->channel().setOperationSink({});
  avatars_->apply("g2", avatarOf(1, "photo"), std::nullopt);
  EXPECT_FALSE(avatars_->asking().count("g2"));
  EXPECT_FALSE(avatars_->entries().at("g2").imageRev);
}

// An opened card's colour or emoji becomes the room's avatar unless the card
// has a picture of its own; the revision is the wire avatar's, else the one
// the cache holds.
TEST_F(GroupAvatarServiceTest, CardAvatarsFollowTheCardUnlessItCarriesAPicture) {
  struct Case {
    const char* name;
    std::int64_t cardRev;
    const char* color;
    const char* emoji;
    std::optional<app::GroupAvatarWire> wire;
    // The stored avatar afterwards; none when the card changed nothing.
    std::optional<app::GroupAvatarWire> stored;
  };
  const std::array cases{
      Case{"emoji on a colour", 0, "#FF9500", "🚀", avatarOf(6, "photo"),
           avatarOf(6, "emoji", "#FF9500", "🚀")},
      Case{"colour only", 0, "#34C759", "", avatarOf(6, "photo"), avatarOf(6, "color", "#34C759")},
      Case{"nothing, no wire avatar: the cached revision", 0, nullptr, nullptr, std::nullopt,
           avatarOf(4, nullptr)},
      Case{"nothing, a wire avatar without kind", 0, "", nullptr, avatarOf(7, nullptr),
           avatarOf(7, nullptr)},
      Case{"nothing, a sealed picture is left alone", 0, nullptr, nullptr, avatarOf(7, "sealed"),
           std::nullopt},
      Case{"nothing, a plain colour on the wire is cleared", 0, nullptr, nullptr,
           avatarOf(7, "color", "#000000"), avatarOf(7, nullptr)},
      Case{"the card has its own picture", 2, "#FF9500", "🚀", avatarOf(6, "photo"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    avatars_->remove("g9");
    avatars_->apply("g9", avatarOf(4, "color", "#111111"), std::nullopt);
    app::GroupCardView card;
    card.name = "Secret";
    card.avatarRev = c.cardRev;
    if (c.color) card.color = c.color;
    if (c.emoji) card.emoji = c.emoji;
    service_->applyCardAvatar("g9", card, c.wire);
    const app::GroupAvatarWire held = avatars_->entries().at("g9").avatar;
    EXPECT_EQ(held, c.stored.value_or(avatarOf(4, "color", "#111111")));
    const bool shown = profiles_->rooms().count("g9") > 0;
    EXPECT_EQ(shown, c.stored ? c.stored->kind.has_value() : true);
  }
  // An older wire revision never replaces a newer cached avatar.
  app::GroupCardView card;
  card.color = "#FF2D55";
  service_->applyCardAvatar("g9", card, avatarOf(1, nullptr));
  EXPECT_EQ(avatars_->entries().at("g9").avatar, avatarOf(4, "color", "#111111"));
}

}  // namespace
}  // namespace kandro::groups

// Groups stay in step at every member while they change: the app (alice, the
// owner) and two bare clients, bob and carol, on the loopback service
// (group_app_e2e_fixture.h). A rename reaches every member as the new title
// with its system line, in open and in encrypted groups, and the member
// counts agree between the clients.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

#include "app/client/group_event_line.h"
#include "app/groups/group_app_e2e_fixture.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_typing_store.h"
#include "app/store/post_records.h"
#include "testing/service/group_routes.h"

namespace kandro::groups {
namespace {

using testing::GroupAppE2eFixture;
using testing::Subscriber;
using testing::wait;

// The lines of the room's system messages in a store, oldest first.
std::vector<QString> systemLines(store::StorageService& storage, const std::string& room) {
  std::vector<QString> out;
  store::ChatPtr chat = storage.chats().chat(room);
  if (!chat) return out;
  for (const auto& m : storage.messages().messages(chat->id(), std::nullopt, 200)) {
    if (m->kind() != store::KandroChatMessage::MessageKind::system) continue;
    out.push_back(app::groupEventLine(m->systemKind(), m->body(), m->senderKandroId()));
  }
  return out;
}

// The same lines as one text, for a failure's message.
std::string linesText(store::StorageService& storage, const std::string& room) {
  std::string out;
  for (const QString& l : systemLines(storage, room)) out += "\n  " + l.toStdString();
  return out;
}

bool hasLine(store::StorageService& storage, const std::string& room, const QString& line) {
  for (const QString& l : systemLines(storage, room)) {
    if (l == line) return true;
  }
  return false;
}

std::string titleOf(store::StorageService& storage, const std::string& room) {
  store::ChatPtr chat = storage.chats().chat(room);
  return chat ? chat->title() : std::string();
}

std::int64_t membersOf(store::StorageService& storage, const std::string& room) {
  store::ChatPtr chat = storage.chats().chat(room);
  return chat ? chat->groupMembers().value_or(-1) : -1;
}

class GroupLiveE2eTest : public GroupAppE2eFixture {
 protected:
  // Alice renames the room and waits for the answer.
  void rename(const std::string& room, const std::string& name) {
    std::optional<std::optional<QString>> edited;
    groups_->encryption().editInfo(room, name, "", [&](std::optional<QString> f) { edited = f; });
    ASSERT_TRUE(wait([&] { return edited.has_value(); }));
    ASSERT_FALSE(*edited) << edited->value_or("").toStdString();
  }

  // Every member's store holds the new title and the rename's line, without
  // any of them asking the service again.
  void expectRenamedEverywhere(const std::string& room, const std::string& name) {
    const QString line = QString::fromUtf8("The name is now \u201c") +
                         QString::fromStdString(name) + QString::fromUtf8("\u201d");
    for (auto [who, storage] : {std::pair{"alice", &storage_}, std::pair{"bob", &bob_.storage},
                                std::pair{"carol", &carol_.storage}}) {
      SCOPED_TRACE(who);
      EXPECT_TRUE(wait([&, storage = storage] {
        return titleOf(*storage, room) == name && hasLine(*storage, room, line);
      })) << titleOf(*storage, room)
          << " / lines: " << linesText(*storage, room);
    }
  }

  // alice removes carol, the two left see two members, and alice adds her
  // back.
  void removeCarolThenAddHerBack(const std::string& room) {
    app::GroupOpPayload remove("remove", room);
    remove.members = std::vector<std::string>{"carol"};
    ASSERT_TRUE(run(remove).succeeded());
    for (auto [who, storage] : {std::pair{"alice", &storage_}, std::pair{"bob", &bob_.storage}}) {
      SCOPED_TRACE(who);
      EXPECT_TRUE(wait([&, storage = storage] { return membersOf(*storage, room) == 2; }))
          << membersOf(*storage, room);
    }
    app::GroupOpPayload add("add", room);
    add.members = std::vector<std::string>{"carol"};
    ASSERT_TRUE(run(add).succeeded());
  }

  void expectMembers(const std::string& room, std::int64_t count) {
    for (auto [who, storage] : {std::pair{"alice", &storage_}, std::pair{"bob", &bob_.storage},
                                std::pair{"carol", &carol_.storage}}) {
      SCOPED_TRACE(who);
      EXPECT_TRUE(wait([&, storage = storage] { return membersOf(*storage, room) == count; }))
          << membersOf(*storage, room);
    }
  }
};

TEST_F(GroupLiveE2eTest, ARenameReachesEveryMemberWithItsLine) {
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());
  rename(room, "Road trip");
  expectRenamedEverywhere(room, "Road trip");
  // A second rename is a second line, not a repeat of the first.
  rename(room, "Summer trip");
  expectRenamedEverywhere(room, "Summer trip");
}

TEST_F(GroupLiveE2eTest, MemberCountsAgreeAsMembersComeAndGo) {
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());
  expectMembers(room, 3);

  removeCarolThenAddHerBack(room);
  expectMembers(room, 3);
}

// An emoji on a colour as an open group's picture reaches the other members'
// avatars with its line.
TEST_F(GroupLiveE2eTest, AnEmojiPictureReachesEveryMember) {
  std::optional<app::GroupAvatarWire> bobs;
  GroupAvatarHooks hooks;
  hooks.apply = [&](const std::string&, const std::optional<app::GroupAvatarWire>& a,
                    const std::optional<QByteArray>&) { bobs = a; };
  bob_.groups->setAvatarHooks(std::move(hooks));
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());
  profile::ProfileDraft style;
  style.avatarColor = "#FF453A";
  style.avatarEmoji = "\U0001F99C";
  std::optional<std::optional<QString>> set;
  groups_->encryption().setAvatarStyle(room, style, [&](std::optional<QString> f) { set = f; });
  ASSERT_TRUE(wait([&] { return set.has_value(); }));
  ASSERT_FALSE(*set) << set->value_or("").toStdString();
  EXPECT_TRUE(wait([&] { return bobs && bobs->kind == std::optional<std::string>("emoji"); }));
  ASSERT_TRUE(bobs);
  EXPECT_EQ(bobs->emoji, style.avatarEmoji);
  EXPECT_EQ(bobs->color, style.avatarColor);
  EXPECT_TRUE(wait([&] { return hasLine(carol_.storage, room, "The photo changed"); }))
      << "carol's lines:" << linesText(carol_.storage, room);
}

// A picture chosen from a file: the service keeps it, tells the members, and
// hands it to bob's avatar cache, which fetches it byte for byte.
class GroupPictureE2eTest : public GroupLiveE2eTest {
 protected:
  void SetUp() override {
    GroupLiveE2eTest::SetUp();
    if (HasFatalFailure()) return;
    bobsAvatars_ = std::make_unique<GroupAvatarStore>(clock_, dir_.path() + "/bob-avatars");
    bobsAvatars_->load("bob");
    bob_.groups->useAvatarStore(bobsAvatars_.get());
  }
  void TearDown() override {
    bob_.groups->useAvatarStore(nullptr);
    GroupLiveE2eTest::TearDown();
  }

  static QByteArray picture(Qt::GlobalColor color) {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  // alice sets the picture; bob's cache then holds exactly these bytes
  // under the avatar's kind.
  void expectPictureReachesBob(const std::string& room, const QByteArray& bytes,
                               const std::string& kind) {
    profile::ProfileDraft avatar;
    avatar.avatar = bytes;
    std::optional<std::optional<QString>> set;
    groups_->encryption().setAvatarStyle(room, avatar, [&](std::optional<QString> f) { set = f; });
    ASSERT_TRUE(wait([&] { return set.has_value(); }));
    ASSERT_FALSE(*set) << set->value_or("").toStdString();
    auto held = [&] {
      auto it = bobsAvatars_->entries().find(room);
      if (it == bobsAvatars_->entries().end() || it->second.imageRev != it->second.avatar.rev) {
        return QByteArray();
      }
      QFile f(bobsAvatars_->directory("bob") + "/" + QString::fromStdString(room) + ".img");
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(wait([&] { return held() == bytes; })) << held().size();
    const auto entry = bobsAvatars_->entries().find(room);
    ASSERT_NE(entry, bobsAvatars_->entries().end());
    EXPECT_EQ(entry->second.avatar.kind, std::optional<std::string>(kind));
  }

  std::unique_ptr<GroupAvatarStore> bobsAvatars_;
};

TEST_F(GroupPictureE2eTest, APictureFromAFileReachesEveryMember) {
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());
  expectPictureReachesBob(room, picture(Qt::darkCyan), "photo");
  EXPECT_TRUE(wait([&] { return hasLine(carol_.storage, room, "The photo changed"); }))
      << "carol's lines:" << linesText(carol_.storage, room);
  // A second picture replaces the first at bob.
  expectPictureReachesBob(room, picture(Qt::darkYellow), "photo");
}

// Bob's and carol's typing reaches the other members' typing lines, and
// ends there when they stop; nobody sees their own.
TEST_F(GroupLiveE2eTest, TypingInAGroupReachesTheOtherMembers) {
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());
  auto line = [&](GroupService& s) {
    return s.typing()
        .typingText(room, [](const std::string& id) { return QString::fromStdString(id); })
        .value_or(QString());
  };
  ASSERT_EQ(bob_.client->groups().sendGroupTyping(room, true), 0);
  EXPECT_TRUE(wait([&] { return line(*groups_) == QString::fromUtf8("bob is typing\u2026"); }))
      << line(*groups_).toStdString();
  EXPECT_TRUE(wait([&] {
    return line(*carol_.groups) == QString::fromUtf8("bob is typing\u2026");
  })) << line(*carol_.groups).toStdString();
  ASSERT_EQ(carol_.client->groups().sendGroupTyping(room, true), 0);
  EXPECT_TRUE(wait([&] {
    return line(*groups_) == QString::fromUtf8("bob and carol are typing\u2026");
  })) << line(*groups_).toStdString();
  EXPECT_TRUE(wait([&] {
    return line(*bob_.groups) == QString::fromUtf8("carol is typing\u2026");
  })) << line(*bob_.groups).toStdString();

  ASSERT_EQ(bob_.client->groups().sendGroupTyping(room, false), 0);
  EXPECT_TRUE(wait([&] { return line(*groups_) == QString::fromUtf8("carol is typing\u2026"); }))
      << line(*groups_).toStdString();
}

// A channel's counts change at the owner and at the subscribers while they
// look, without anyone asking for them: a subscriber's reaction and vote in a
// poll the service counts, and a subscriber leaving and coming back.
TEST_F(GroupLiveE2eTest, AChannelsCountsChangeLiveAtTheOwnerAndTheSubscribers) {
  const std::string room = createNews();
  ASSERT_FALSE(room.empty());
  ASSERT_FALSE(HasFailure());
  expectMembers(room, 3);

  vm_->posts().publish(QString::fromStdString(room), "Lunch?", {}, {},
                       store::PollPayload{"Where?", {"pizza", "soup"}, true, std::nullopt, false});
  store::MessagePtr mine;
  ASSERT_TRUE(wait([&] {
    mine = newestPost(storage_, room);
    return mine && mine->messageId() && mine->seq();
  }));
  const std::string wire = *mine->messageId();
  store::MessagePtr carols;
  ASSERT_TRUE(wait([&] { return (carols = postOf(carol_.storage, room, wire)) != nullptr; }));

  // Time passes only for the batching of the requests; nobody shows a row.
  auto settled = [&](const std::function<bool()>& done) {
    return wait([&] {
      clock_.advance(0.3);
      return done();
    });
  };
  ASSERT_TRUE(bob_.client->messages().sendReaction(room, wire, "\U0001F44D", false, false));
  const std::map<std::string, std::int64_t> liked{{"\U0001F44D", 1}};
  EXPECT_TRUE(settled([&] { return store::storedReactionCounts(*mine) == liked; }));
  EXPECT_TRUE(settled([&] { return store::storedReactionCounts(*carols) == liked; }));

  // Bob picks both answers of the multi-choice poll: one voter, one count
  // for each answer he chose.
  ASSERT_TRUE(bob_.client->groups().sendVoteJSON(room, wire, {0, 1}, false));
  const std::vector<std::int64_t> both{1, 1};
  EXPECT_TRUE(settled([&] { return store::storedIndexList(mine->voteCountsJSON()) == both; }))
      << mine->voteCountsJSON().value_or("none");
  EXPECT_TRUE(settled([&] { return store::storedIndexList(carols->voteCountsJSON()) == both; }))
      << carols->voteCountsJSON().value_or("none");

  removeCarolThenAddHerBack(room);
  for (auto [who, storage] : {std::pair{"alice", &storage_}, std::pair{"bob", &bob_.storage}}) {
    SCOPED_TRACE(who);
    EXPECT_TRUE(wait([&, storage = storage] { return membersOf(*storage, room) == 3; }))
        << membersOf(*storage, room);
  }
}

class EncryptedGroupLiveE2eTest : public GroupLiveE2eTest {
 protected:
  EncryptedGroupLiveE2eTest() { e2ee_ = true; }

  std::string createSummit() {
    std::optional<store::ChatPtr> created;
    groups_->encryption().createEncrypted(
        "Summit", "", {"bob", "carol"}, [&](store::ChatPtr chat, GroupFailure) { created = chat; });
    EXPECT_TRUE(wait([&] { return created.has_value(); }));
    if (!created || !*created) return {};
    const std::string room = (*created)->peerKandroId();
    // The members read the group's name once its keys reached them.
    EXPECT_TRUE(wait([&] {
      return titleOf(storage_, room) == "Summit" && titleOf(bob_.storage, room) == "Summit" &&
             titleOf(carol_.storage, room) == "Summit";
    })) << titleOf(bob_.storage, room)
        << " / " << titleOf(carol_.storage, room);
    return room;
  }
};

// In an encrypted group the service keeps the picture sealed; bob's cache
// opens it with the key of the group's card.
class EncryptedGroupPictureE2eTest : public GroupPictureE2eTest {
 protected:
  EncryptedGroupPictureE2eTest() { e2ee_ = true; }
};

TEST_F(EncryptedGroupPictureE2eTest, ASealedPictureFromAFileOpensAtEveryMember) {
  std::optional<store::ChatPtr> created;
  groups_->encryption().createEncrypted("Summit", "", {"bob", "carol"},
                                        [&](store::ChatPtr chat, GroupFailure) { created = chat; });
  ASSERT_TRUE(wait([&] { return created.has_value() && *created; }));
  const std::string room = (*created)->peerKandroId();
  ASSERT_TRUE(wait([&] { return titleOf(bob_.storage, room) == "Summit"; }));
  const QByteArray bytes = picture(Qt::darkMagenta);
  expectPictureReachesBob(room, bytes, "sealed");
  // The service never holds the picture's bytes.
  const QByteArray stored =
      QByteArray::fromBase64(QByteArray::fromStdString(service_->core().groups().avatarOf(room)));
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains(bytes.left(64)));
}

TEST_F(EncryptedGroupLiveE2eTest, ARenameReachesEveryMemberSealedWithItsLine) {
  const std::string room = createSummit();
  ASSERT_FALSE(room.empty());
  rename(room, "Base camp");
  expectRenamedEverywhere(room, "Base camp");
  expectMembers(room, 3);
}

}  // namespace
}  // namespace kandro::groups

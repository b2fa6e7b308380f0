// What the open chat's header shows over the real store and chat view
// model: a deleted peer's title and mark, a renamed chat's texts, and a
// room's lock once the service learns that the room is encrypted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSignalSpy>

#include "app/chat/detail/chat_screen_test_support.h"
#include "app/chat/detail/screen_test_fakes.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::chat {
namespace {

using testing::ScriptedRejoin;

class HeaderTest : public testing::ChatScreenTest {
 protected:
  store::ChatPtr addChat(const std::string& peer) {
    auto chat = s().chats().ensureChat(peer);
    EXPECT_TRUE(ctx().save().ok());
    vm_->reloadChats();
    return chat;
  }
};

TEST_F(HeaderTest, APeerMarkedDeletedChangesTheHeader) {
  auto gone = addChat("gone");
  auto alive = addChat("alive");
  auto& profiles = chatVM_->profileStore();
  profiles.loadCache("me");
  const QString folder = profiles.cacheDirectory() + "/peers-" + profile::userFileName("me");
  const nlohmann::json record = {{"view", {{"username", "gone"}, {"rev", 1}, {"deleted", true}}},
                                 {"checkedAt", 0}};
  auto goneScreen = screenFor(*gone);
  auto aliveScreen = screenFor(*alive);
  goneScreen->open();
  EXPECT_FALSE(goneScreen->header()->peerDeleted());
  EXPECT_EQ(goneScreen->header()->headerTitle(), "gone");

  QSignalSpy header(goneScreen->header(), &ChatScreenHeader::markChanged);
  profile::writeFileAtomically(profile::fileIn(folder, profile::userFileName("gone") + ".json"),
                               QByteArray::fromStdString(record.dump()));
  profiles.peers().ask("gone", false, false);
  ASSERT_TRUE(profiles.peers().isDeleted("gone"));
  EXPECT_FALSE(header.isEmpty());
  EXPECT_TRUE(goneScreen->header()->peerDeleted());
  EXPECT_EQ(goneScreen->header()->headerTitle(), QString(profile::kDeletedAccountText));
  EXPECT_FALSE(goneScreen->header()->headerActions());
  EXPECT_FALSE(goneScreen->header()->headerEncrypted().isValid());

  EXPECT_FALSE(aliveScreen->header()->peerDeleted());
  EXPECT_EQ(aliveScreen->header()->headerTitle(), aliveScreen->header()->title());
  goneScreen->leave();
}

// The header's, the notices' and the settings sheet's texts come from the
// chat record: a record the app state publishes anew reaches the screen,
// and each of them says its texts changed.
TEST_F(HeaderTest, ARenamedChatReachesEveryTextOfTheScreen) {
  auto chat = addChat("bob");
  auto screen = screenFor(*chat);
  EXPECT_EQ(screen->header()->title(), "bob");
  QSignalSpy header(screen->header(), &ChatScreenHeader::textChanged);
  QSignalSpy notices(screen->notices(), &ChatScreenNotices::textsChanged);
  QSignalSpy sheets(screen->confirmations(), &ChatScreenConfirmations::textsChanged);

  chat->setTitle("Bob Builder");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  EXPECT_EQ(screen->header()->title(), "Bob Builder");
  EXPECT_EQ(screen->notices()->keysChangedText(), "Bob Builder's encryption keys changed.");
  EXPECT_FALSE(header.isEmpty());
  EXPECT_FALSE(notices.isEmpty());
  EXPECT_FALSE(sheets.isEmpty());
}

// "Save to GIFs" and "Save to Stickers" of the message menu keep a copy of
// the message's file in the picker's saved folders, once however often.
// The lock of a room comes as soon as the service learns that the room is
// encrypted, without the chat changing; news of another room changes nothing.
TEST_F(HeaderTest, RoomLockFollowsTheEncryptionTheServiceLearnsLater) {
  auto room = s().chats().ensureRoomChat("g-team", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto screen = screenFor(*room);
  ScriptedRejoin rooms;
  screen->setRooms(&rooms);
  EXPECT_EQ(rooms.watcher, screen->updates());
  EXPECT_FALSE(screen->header()->headerEncrypted().isValid());

  QSignalSpy header(screen->header(), &ChatScreenHeader::markChanged);
  rooms.learn("g-other");
  EXPECT_EQ(header.count(), 0);
  rooms.learn("g-team");
  EXPECT_EQ(header.count(), 1);
  EXPECT_EQ(screen->header()->headerEncrypted(), QVariant(true));
  EXPECT_FALSE(screen->header()->headerActions());
}

}  // namespace
}  // namespace kandro::chat

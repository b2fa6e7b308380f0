// The notices of the open chat over the real store and chat view model: a
// left channel's line with its join offer and the rejoin's outcome, and the
// unknown-sender and keys-changed banners.
#include <gtest/gtest.h>

#include <memory>

#include "app/chat/detail/chat_screen_test_support.h"
#include "app/chat/detail/screen_test_fakes.h"

namespace kandro::chat {
namespace {

using testing::ScriptedEncryption;
using testing::ScriptedRejoin;

class NoticesTest : public testing::ChatScreenTest {};

TEST_F(NoticesTest, RoomHeaderLineAndClosedScreenRooms) {
  auto room = s().chats().ensureRoomChat("g-chan", store::ChatKind::channel);
  room->setGroupMembers(12);
  room->setGroupState("left");
  room->setGroupAccess("public");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto screen = screenFor(*room);
  ScriptedRejoin rejoin;
  screen->setRooms(&rejoin);
  EXPECT_EQ(screen->header()->roomLine(), "12 subscribers");
  EXPECT_EQ(screen->notices()->closedRoomText(), "You are no longer in this channel");
  EXPECT_TRUE(screen->notices()->rejoinOffered());
  // Rooms get no mark unless they are known to be encrypted.
  EXPECT_FALSE(screen->header()->headerEncrypted().isValid());
  rejoin.encrypted = {"g-chan"};
  EXPECT_EQ(screen->header()->headerEncrypted(), QVariant(true));
  EXPECT_FALSE(screen->header()->headerActions());

  screen->notices()->rejoin();
  EXPECT_TRUE(screen->notices()->rejoining());
  ASSERT_EQ(rejoin.rooms, std::vector<std::string>{"g-chan"});
  rejoin.pending(QString("This channel is full"));
  EXPECT_FALSE(screen->notices()->rejoining());
  EXPECT_EQ(screen->notices()->rejoinError(), "This channel is full");
  // A new attempt drops the earlier error at once.
  screen->notices()->rejoin();
  EXPECT_EQ(screen->notices()->rejoinError(), "");
  rejoin.pending(std::nullopt);
  EXPECT_EQ(screen->notices()->rejoinError(), "");
}

TEST_F(NoticesTest, BannersFollowContactConnectionLaterAndChangedKeys) {
  auto encryption = std::make_shared<ScriptedEncryption>();
  encryption->changed = {"bob"};
  ChatDetailState* screen = screen_.get();
  screen->encryption()->setSource(encryption);
  // Not connected: no unknown-sender banner; the keys notice regardless.
  EXPECT_FALSE(screen->notices()->unknownSenderBannerShown());
  EXPECT_TRUE(screen->notices()->keysChangedShown());
  EXPECT_EQ(screen->notices()->unknownSenderText(), "User bob is not in your contacts");
  screen->notices()->acknowledgeKeysChanged();
  EXPECT_FALSE(screen->notices()->keysChangedShown());
  EXPECT_TRUE(encryption->changed.empty());
}

}  // namespace
}  // namespace kandro::chat

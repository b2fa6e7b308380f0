#include "app/chat/detail/chat_screen_encryption.h"

#include <gtest/gtest.h>

#include "app/chat/detail/screen_state_test_support.h"
#include "app/chat/detail/screen_test_fakes.h"

namespace kandro::chat {
namespace {

using testing::ScriptedEncryption;

class EncryptionStatesTest : public testing::ScreenStateTest {};

// A shown direct chat asks for its peer's state when it opens and again
// when this device's state text changes, not for a repeated report of the
// same text, and not while hidden or for rooms.
TEST_F(EncryptionStatesTest, AShownDirectChatAsksForThePeerStateOnEachNewDeviceState) {
  auto chat = addChat("alice");
  auto encryption = std::make_shared<ScriptedEncryption>();
  auto screen = screenFor(*chat);
  screen->encryption()->setSource(encryption);
  encryption->report("starting");
  EXPECT_TRUE(encryption->refreshed.empty());

  screen->open();
  EXPECT_EQ(encryption->refreshed, std::vector<std::string>{"alice"});
  encryption->report("starting");
  EXPECT_EQ(encryption->refreshed.size(), 1u);
  encryption->report("needs_link");
  encryption->report("ready");
  EXPECT_EQ(encryption->refreshed, (std::vector<std::string>{"alice", "alice", "alice"}));

  screen->leave();
  encryption->report("needs_link");
  EXPECT_EQ(encryption->refreshed.size(), 3u);

  auto room = s().chats().ensureRoomChat("g-room", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto roomEncryption = std::make_shared<ScriptedEncryption>();
  auto roomScreen = screenFor(*room);
  roomScreen->encryption()->setSource(roomEncryption);
  roomScreen->open();
  roomEncryption->report("ready");
  EXPECT_TRUE(roomEncryption->refreshed.empty());
  roomScreen->leave();
}

}  // namespace
}  // namespace kandro::chat

#include "app/chat/detail/chat_screen_composer.h"

#include <gtest/gtest.h>

#include <array>

#include "app/chat/detail/screen_state_test_support.h"

namespace kandro::chat {
namespace {

class ComposerSignalsTest : public testing::ScreenStateTest {};

TEST_F(ComposerSignalsTest, TypingSignalsGoToDirectChatsAndGroupsButNeverToChannels) {
  struct Case {
    const char* name;
    store::ChatPtr chat;
    bool sendsTyping;
  };
  const std::array cases = {
      Case{"direct chat", addChat("alice"), true},
      Case{"group", s().chats().ensureRoomChat("g-group", store::ChatKind::group), true},
      Case{"channel", s().chats().ensureRoomChat("g-channel", store::ChatKind::channel), false},
  };
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_->typing.clear();
    auto screen = screenFor(*c.chat);
    screen->open();
    screen->composer()->composerTextChanged("h");
    if (!c.sendsTyping) {
      EXPECT_TRUE(client_->typing.empty());
      continue;
    }
    ASSERT_EQ(client_->typing.size(), 1u);
    EXPECT_EQ(client_->typing[0].peer, c.chat->peerKandroId());
    EXPECT_EQ(client_->typing[0].code, 1);
    // Clearing the text ends the indication at once.
    screen->composer()->composerTextChanged("");
    ASSERT_EQ(client_->typing.size(), 2u);
    EXPECT_EQ(client_->typing[1].code, 0);
    screen->leave();
  }
}

// Recording a note tells the peer what is recorded (2 voice, 3 video note,
// as the typing codes go) until it stops (0); rooms hear nothing.
TEST_F(ComposerSignalsTest, RecordingANoteIsSignalledToThePeerUntilItStops) {
  auto chat = addChat("bob");
  auto room = s().chats().ensureRoomChat("g-group", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto screen = screenFor(*chat);
  screen->open();
  const auto codes = [&] {
    std::vector<int> out;
    for (const auto& t : client_->typing) out.push_back(t.code);
    return out;
  };
  client_->typing.clear();
  screen->composer()->recordingChanged(true, "voice");
  screen->composer()->recordingChanged(false, "voice");
  screen->composer()->recordingChanged(true, "videoNote");
  screen->composer()->recordingChanged(true, "anything else");
  screen->composer()->recordingChanged(false, "videoNote");
  EXPECT_EQ(codes(), (std::vector<int>{2, 0, 3, 3, 0}));
  ASSERT_FALSE(client_->typing.empty());
  EXPECT_EQ(client_->typing[0].peer, "bob");
  screen->leave();

  client_->typing.clear();
  auto roomScreen = screenFor(*room);
  roomScreen->open();
  roomScreen->composer()->recordingChanged(true, "voice");
  roomScreen->composer()->recordingChanged(false, "voice");
  EXPECT_TRUE(client_->typing.empty());
  roomScreen->leave();
}

}  // namespace
}  // namespace kandro::chat

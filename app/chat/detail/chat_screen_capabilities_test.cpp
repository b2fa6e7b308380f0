#include "app/chat/detail/chat_screen_capabilities.h"

#include <gtest/gtest.h>

#include <array>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/chat/detail/screen_state_test_support.h"
#include "app/chat/detail/screen_test_fakes.h"

namespace kandro::chat {
namespace {

using testing::ScriptedEncryption;

class CapabilitiesTest : public testing::ScreenStateTest {};

TEST_F(CapabilitiesTest, TheChatRecordDecidesTheRowFlagsAndTheBottomArea) {
  auto room = s().chats().ensureRoomChat("g-room", store::ChatKind::channel);
  room->setGroupRole("owner");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto screen = screenFor(*room);
  EXPECT_EQ(screen->kind(), "channel");
  EXPECT_TRUE(screen->capabilities()->managesChannel());
  EXPECT_TRUE(screen->capabilities()->reactable());
  EXPECT_FALSE(screen->capabilities()->selectable());
  // Disconnected and live: nothing under the list.
  EXPECT_EQ(screen->capabilities()->bottomArea(), "none");

  // The user leaves the channel: the change reaches the screen through the
  // app state's chat list.
  QSignalSpy flags(screen->capabilities(), &ChatScreenCapabilities::rowContextChanged);
  room->setGroupState("left");
  vm_->reloadChats();
  EXPECT_GE(flags.count(), 1);
  EXPECT_FALSE(screen->capabilities()->managesChannel());
  EXPECT_FALSE(screen->capabilities()->reactable());
  EXPECT_EQ(screen->groupState(), "left");
  EXPECT_EQ(screen->capabilities()->bottomArea(), "closedRoom");
}

// The bar under the list follows this device's and the peer's encryption
// states as they are reported, without the chat being opened again.
TEST_F(CapabilitiesTest, TheLinkBarFollowsTheDeviceAndPeerStates) {
  struct Case {
    const char* name;
    const char* device;
    std::optional<std::string> peer;
    const char* bar;
  };
  const std::array cases = {
      Case{"device to link, peer encrypts", "needs_link", "encrypted", "linkDevice"},
      Case{"working device", "ready", "encrypted", "composer"},
      Case{"peer in the clear", "needs_link", "clear", "composer"},
      Case{"peer not known", "needs_link", std::nullopt, "composer"},
      Case{"peer's keys gone", "needs_link", "gone", "peerKeysGone"},
      Case{"state text in another case", "Needs_Link", "encrypted", "composer"},
  };
  auto chat = addChat("alice");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto encryption = std::make_shared<ScriptedEncryption>();
    auto screen = screenFor(*chat);
    screen->encryption()->setSource(encryption);
    EXPECT_EQ(screen->capabilities()->bottomBar(), "composer");
    QSignalSpy bottom(screen->capabilities(), &ChatScreenCapabilities::bottomChanged);
    encryption->report(c.device);
    if (c.peer) encryption->setPeer("alice", *c.peer);
    EXPECT_EQ(screen->capabilities()->bottomBar(), c.bar);
    EXPECT_EQ(bottom.count(), QString(c.bar) == "composer" ? 0 : 1);
  }

  // A device that finishes linking gets the composer back at once.
  auto encryption = std::make_shared<ScriptedEncryption>();
  encryption->device = "needs_link";
  encryption->peers["alice"] = "encrypted";
  auto screen = screenFor(*chat);
  screen->encryption()->setSource(encryption);
  EXPECT_EQ(screen->capabilities()->bottomBar(), "linkDevice");
  encryption->report("ready");
  EXPECT_EQ(screen->capabilities()->bottomBar(), "composer");

  // Rooms never get the bar, whatever peer id they carry.
  auto room = s().chats().ensureRoomChat("g-room", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  encryption->peers[room->peerKandroId()] = "encrypted";
  encryption->report("needs_link");
  auto roomScreen = screenFor(*room);
  roomScreen->encryption()->setSource(encryption);
  EXPECT_EQ(roomScreen->capabilities()->bottomBar(), "composer");
}

// A blocked peer's chat shows the unblock bar, before the device-link bar
// and the keys-gone line; the composer comes back as soon as the list lets
// the peer go. Rooms never get the bar, even with their id in the list.
TEST_F(CapabilitiesTest, TheUnblockBarFollowsTheBlockList) {
  QTemporaryDir dir;
  contacts::BlockList blocks([path = dir.filePath("blocks.ini")] {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
  });
  blocks.load(nullptr, "me");
  auto chat = addChat("alice");
  auto encryption = std::make_shared<ScriptedEncryption>();
  auto screen = screenFor(*chat);
  screen->encryption()->setSource(encryption);
  screen->capabilities()->setBlockList(&blocks);
  EXPECT_EQ(screen->capabilities()->bottomBar(), "composer");

  QSignalSpy bottom(screen->capabilities(), &ChatScreenCapabilities::bottomChanged);
  blocks.setBlocked("alice", true);
  EXPECT_EQ(screen->capabilities()->bottomBar(), "unblock");
  EXPECT_EQ(bottom.count(), 1);
  encryption->report("needs_link");
  encryption->setPeer("alice", "encrypted");
  EXPECT_EQ(screen->capabilities()->bottomBar(), "unblock");
  encryption->setPeer("alice", "gone");
  EXPECT_EQ(screen->capabilities()->bottomBar(), "unblock");
  // Without a client the bar's button asks nothing and changes nothing.
  screen->capabilities()->unblockPeer();
  EXPECT_EQ(screen->capabilities()->bottomBar(), "unblock");
  blocks.setBlocked("alice", false);
  EXPECT_EQ(screen->capabilities()->bottomBar(), "peerKeysGone");
  encryption->setPeer("alice", "clear");
  EXPECT_EQ(screen->capabilities()->bottomBar(), "composer");

  auto room = s().chats().ensureRoomChat("g-room", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  blocks.setBlocked(QString::fromStdString(room->peerKandroId()), true);
  auto roomScreen = screenFor(*room);
  roomScreen->capabilities()->setBlockList(&blocks);
  EXPECT_EQ(roomScreen->capabilities()->bottomBar(), "composer");
}

}  // namespace
}  // namespace kandro::chat

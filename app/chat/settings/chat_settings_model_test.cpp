#include "app/chat/settings/chat_settings_model.h"

#include <gtest/gtest.h>

#include <array>

#include <QSignalSpy>

#include "app/state/app_state_test_support.h"

namespace kandro::chat {
namespace {

TEST(ChatSettingsTiles, CallsMuteAndContactTiles) {
  struct Case {
    const char* name;
    std::string peer;
    bool muted;
    bool contact;
    bool connected;
    bool peerDeleted;
    bool callsEnabled;
    bool callsLive;
    const char* muteTitle;
    const char* contactTitle;
  };
  const std::array cases = {
      Case{"connected", "bob", false, false, true, false, true, true, "mute", "add"},
      Case{"offline", "bob", false, true, false, false, false, true, "mute", "edit"},
      Case{"no peer id", "", true, false, true, false, false, true, "unmute", "add"},
      Case{"deleted peer", "bob", true, true, true, true, false, false, "unmute", "edit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = store::Chat::make(store::Uuid::random(), c.peer,
                                  c.contact ? std::optional(store::Uuid::random()) : std::nullopt,
                                  "Bob", std::nullopt, store::Date{}, 0, c.muted);
    const auto tiles = settingsTiles(*chat, c.connected, c.peerDeleted);
    EXPECT_EQ(tiles.callsEnabled, c.callsEnabled);
    EXPECT_EQ(tiles.callsLive, c.callsLive);
    EXPECT_EQ(tiles.muteTitle, c.muteTitle);
    EXPECT_EQ(tiles.muteSymbol, c.muted ? "bell.slash.fill" : "bell.fill");
    EXPECT_EQ(tiles.contactTitle, c.contactTitle);
    EXPECT_EQ(tiles.contactSymbol, c.contact ? "person.fill" : "person.crop.circle.badge.plus");
  }
}

class ChatSettingsModelTest : public state::testing::AppStateTest {};

TEST_F(ChatSettingsModelTest, MutingFlipsTheStoredFlagAndRepublishesTheChats) {
  auto chat = s().ensureChat("bob");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  ChatSettingsModel model;
  model.setAppViewModel(vm_.get());
  model.setChatId(QString::fromStdString(chat->id().toString()));
  ASSERT_TRUE(model.hasChat());
  EXPECT_TRUE(model.isDirect());
  // The title is the peer id: no separate id line.
  EXPECT_FALSE(model.showsPeerId());
  EXPECT_EQ(model.muteTitle(), "mute");

  QSignalSpy chats(vm_.get(), &state::AppViewModel::chatsChanged);
  model.toggleMute();
  EXPECT_TRUE(model.isMuted());
  EXPECT_EQ(model.muteTitle(), "unmute");
  EXPECT_TRUE(chats.wait(2000));
  // Saved: a fresh read of the store sees the flag.
  EXPECT_TRUE(s().chat(chat->id())->isMuted());
}

TEST_F(ChatSettingsModelTest, RoomsAndUnknownKindsAndOffline) {
  auto room = s().ensureRoomChat("g-room", store::ChatKind::group);
  room->setTitle("Team");
  auto odd = s().ensureChat("carol");
  odd->setKindRaw("broadcast");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  ChatSettingsModel model;
  model.setAppViewModel(vm_.get());
  model.setChatId(QString::fromStdString(room->id().toString()));
  EXPECT_FALSE(model.isDirect());
  EXPECT_TRUE(model.showsPeerId());
  EXPECT_EQ(model.initial(), "T");
  EXPECT_FALSE(model.callsEnabled());
  model.setConnected(true);
  EXPECT_TRUE(model.callsEnabled());
  model.setChatId(QString::fromStdString(odd->id().toString()));
  EXPECT_TRUE(model.isDirect());
}

}  // namespace
}  // namespace kandro::chat

#include "app/chat/settings/chat_settings_model.h"
#include "app/people/contacts/contacts_test_support.h"

#include <gtest/gtest.h>

#include <array>

#include <QSettings>
#include <QSignalSpy>

#include "app/people/contacts/block_list.h"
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
    const char* kind = "direct";
    bool contactEnabled = true;
  };
  const std::array cases = {
      Case{"connected", "bob", false, false, true, false, true, true, "mute", "add"},
      Case{"offline", "bob", false, true, false, false, false, true, "mute", "edit"},
      Case{"no peer id", "", true, false, true, false, false, true, "unmute", "add"},
      Case{"deleted peer", "bob", true, true, true, true, false, false, "unmute", "edit"},
      // A room shows the same tiles; its id can make no contact.
      Case{"group", "g-team", false, false, true, false, true, true, "mute", "add", "group", false},
      Case{"channel", "g-news", true, false, false, false, false, true, "unmute", "add", "channel",
           false},
      Case{"unknown kind", "bob", false, false, true, false, true, true, "mute", "add", "broadcast",
           true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = store::Chat::make(store::Uuid::random(), c.peer,
                                  c.contact ? std::optional(store::Uuid::random()) : std::nullopt,
                                  "Bob", std::nullopt, store::Date{}, 0, c.muted);
    chat->setKindRaw(c.kind);
    const auto tiles = settingsTiles(*chat, c.connected, c.peerDeleted);
    EXPECT_EQ(tiles.contactEnabled, c.contactEnabled);
    EXPECT_EQ(tiles.callsEnabled, c.callsEnabled);
    EXPECT_EQ(tiles.callsLive, c.callsLive);
    EXPECT_EQ(tiles.muteTitle, c.muteTitle);
    EXPECT_EQ(tiles.muteSymbol, c.muted ? "bell.slash.fill" : "bell.fill");
    EXPECT_EQ(tiles.contactTitle, c.contactTitle);
    EXPECT_EQ(tiles.contactSymbol, c.contact ? "person.fill" : "person.crop.circle.badge.plus");
  }
}

// The foot of the sheet: blocking and reporting belong to one-to-one chats;
// the block row follows the block list and takes requests only online.
TEST(ChatSettingsBlockAndReport, RowsFollowTheKindTheBlockListAndTheConnection) {
  struct Case {
    const char* name;
    const char* kind;
    std::string peer;
    bool connected;
    bool available;
    bool blocked;
    BlockReportRows rows;
  };
  const std::array cases = {
      Case{"direct chat", "direct", "bob", true, true, false, {true, true, false, true}},
      Case{"already blocked", "direct", "bob", true, true, true, {true, true, true, true}},
      Case{"offline", "direct", "bob", false, true, false, {true, true, false, false}},
      Case{"offline and blocked", "direct", "bob", false, true, true, {true, true, true, false}},
      Case{"no block list", "direct", "bob", true, false, false, {true, false, false, false}},
      Case{"no peer id", "direct", "", true, true, false, {true, true, false, false}},
      Case{"unknown kind", "broadcast", "bob", true, true, false, {true, true, false, true}},
      Case{"group", "group", "g-team", true, true, false, {false, false, false, false}},
      Case{"channel", "channel", "g-news", true, true, true, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = store::Chat::make(store::Uuid::random(), c.peer, std::nullopt, "Bob", std::nullopt,
                                  store::Date{}, 0, false);
    chat->setKindRaw(c.kind);
    const BlockReportRows rows = blockReportRows(*chat, c.connected, c.available, c.blocked);
    EXPECT_EQ(rows.shown, c.rows.shown);
    EXPECT_EQ(rows.blockShown, c.rows.blockShown);
    EXPECT_EQ(rows.blocked, c.rows.blocked);
    EXPECT_EQ(rows.blockEnabled, c.rows.blockEnabled);
  }
}

class ChatSettingsModelTest : public state::testing::AppStateTest {};

// The model reads the block list it is given: a block made anywhere shows
// at once, a deleted peer can still be blocked and reported, a room never.
TEST_F(ChatSettingsModelTest, BlockRowsFollowTheBlockList) {
  const QString settingsFile = QString::fromStdString((dir_.path() / "blocks.ini").string());
  contacts::BlockList list(
      [settingsFile] { return std::make_unique<QSettings>(settingsFile, QSettings::IniFormat); });
  list.load(nullptr, "me");
  auto bob = s().chats().ensureChat("bob");
  auto room = s().chats().ensureRoomChat("g-room", store::ChatKind::channel);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();

  ChatSettingsModel model;
  model.setBlockList(&list);
  model.setAppViewModel(vm_.get());
  model.setChatId(QString::fromStdString(bob->id().toString()));
  model.setConnected(true);
  EXPECT_TRUE(model.showsBlockAndReport());
  EXPECT_FALSE(model.blocked());

  QSignalSpy changes(&model, &ChatSettingsModel::blockChanged);
  list.setBlocked("bob", true);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(model.blocked());
  list.setBlocked("carol", true);
  EXPECT_TRUE(model.blocked());
  list.setBlocked("bob", false);
  EXPECT_FALSE(model.blocked());

  model.setPeerDeleted(true);
  EXPECT_TRUE(model.showsBlockAndReport());
  // No client behind the list: asking changes nothing.
  model.block(true);
  EXPECT_FALSE(list.isBlocked("bob"));

  model.setChatId(QString::fromStdString(room->id().toString()));
  EXPECT_FALSE(model.showsBlockAndReport());
  EXPECT_FALSE(model.contactEnabled());
}

// The sheet's model takes the block list of the services its screen sets,
// once: a list set on it before stays, later services change nothing, and
// services without a list leave it on its own unbound one.
TEST_F(ChatSettingsModelTest, TakesTheBlockListOfItsServicesUnlessOneWasSet) {
  const auto opener = [this](const char* name) {
    return contacts::testing_support::settingsIn(
        QString::fromStdString((dir_.path() / name).string()));
  };
  contacts::BlockList given(opener("given.ini"));
  contacts::BlockList own(opener("own.ini"));
  given.load(nullptr, "me");
  own.load(nullptr, "me");
  given.setBlocked("bob", true);
  auto bob = s().chats().ensureChat("bob");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  const QString bobChat = QString::fromStdString(bob->id().toString());
  ChatSettingsServices services(&given);
  ChatSettingsServices none(nullptr);

  ChatSettingsModel fromServices;
  fromServices.setAppViewModel(vm_.get());
  fromServices.setChatId(bobChat);
  QSignalSpy taken(&fromServices, &ChatSettingsModel::blockChanged);
  fromServices.setServices(&services);
  EXPECT_EQ(fromServices.services(), &services);
  EXPECT_EQ(taken.count(), 1);
  EXPECT_TRUE(fromServices.blocked());
  fromServices.setServices(&none);
  EXPECT_EQ(fromServices.services(), &services);
  given.setBlocked("bob", false);
  EXPECT_FALSE(fromServices.blocked());

  ChatSettingsModel setFirst;
  setFirst.setBlockList(&own);
  setFirst.setAppViewModel(vm_.get());
  setFirst.setChatId(bobChat);
  given.setBlocked("bob", true);
  setFirst.setServices(&services);
  EXPECT_FALSE(setFirst.blocked());
  own.setBlocked("bob", true);
  EXPECT_TRUE(setFirst.blocked());

  ChatSettingsModel without;
  without.setAppViewModel(vm_.get());
  without.setChatId(bobChat);
  without.setServices(&none);
  EXPECT_FALSE(without.blocked());
}

TEST_F(ChatSettingsModelTest, MutingFlipsTheStoredFlagAndRepublishesTheChats) {
  auto chat = s().chats().ensureChat("bob");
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
  EXPECT_TRUE(s().chats().chat(chat->id())->isMuted());
}

TEST_F(ChatSettingsModelTest, RoomsAndUnknownKindsAndOffline) {
  auto room = s().chats().ensureRoomChat("g-room", store::ChatKind::group);
  room->setTitle("Team");
  auto odd = s().chats().ensureChat("carol");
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

// The sheets the header opens and the confirmations that guard deleting
// the chat and clearing its history, over the real store and chat view
// model: which sheet the title opens, the settings sheet's callbacks, and
// what deleting and clearing leave behind.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include <QSignalSpy>

#include "app/chat/detail/chat_screen_test_support.h"

namespace kandro::chat {
namespace {

class ConfirmationsTest : public testing::ChatScreenTest {};

TEST_F(ConfirmationsTest, TheTitleOpensSettingsForDirectChatsAndGroupInfoForRooms) {
  struct Case {
    const char* name;
    std::optional<store::ChatKind> kind;
    const char* kindText;
    bool settings;
  };
  const std::array cases = {
      Case{"direct", std::nullopt, "direct", true},
      Case{"group", store::ChatKind::group, "group", false},
      Case{"channel", store::ChatKind::channel, "channel", false},
      Case{"unknown stored kind", std::nullopt, "broadcast", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = c.kind ? s().chats().ensureRoomChat(std::string("g-") + c.name, c.kind)
                       : s().chats().ensureChat(std::string("peer-") + c.kindText);
    if (!c.kind) chat->setKindRaw(c.kindText);
    ASSERT_TRUE(ctx().save().ok());
    vm_->reloadChats();
    auto screen = screenFor(*chat);
    screen->confirmations()->openChatInfo();
    EXPECT_EQ(screen->confirmations()->showChatSettings(), c.settings);
    EXPECT_EQ(screen->confirmations()->showGroupInfo(), !c.settings);
  }
}

TEST_F(ConfirmationsTest, SettingsCallbacksCloseTheSheetFirst) {
  ChatDetailState* screen = screen_.get();
  QSignalSpy calls(screen->confirmations(), &ChatScreenConfirmations::callInviteRequested);
  screen->confirmations()->setShowChatSettings(true);
  screen->confirmations()->settingsStartCall("video");
  EXPECT_FALSE(screen->confirmations()->showChatSettings());
  ASSERT_EQ(calls.count(), 1);
  EXPECT_EQ(calls[0][0].toString(), "bob");
  EXPECT_EQ(calls[0][1].toString(), QString::fromStdString(chat_->id().toString()).toUpper());
  EXPECT_EQ(calls[0][2].toString(), "video");

  screen->confirmations()->setShowChatSettings(true);
  screen->confirmations()->settingsDeleteChat();
  EXPECT_FALSE(screen->confirmations()->showChatSettings());
  EXPECT_TRUE(screen->confirmations()->showingDeleteAlert());
  screen->confirmations()->setShowChatSettings(true);
  screen->confirmations()->settingsClearBoth();
  EXPECT_FALSE(screen->confirmations()->showChatSettings());
  EXPECT_TRUE(screen->confirmations()->showClearBothConfirm());
  EXPECT_EQ(screen->confirmations()->clearBothMessage(),
            QString::fromUtf8("This permanently removes every message in this chat from every "
                              "device \u2014 yours and bob's. This cannot be undone."));
}

TEST_F(ConfirmationsTest, DeletingTheChatClosesTheScreenClearingKeepsIt) {
  addMessage(*chat_, "w1", 1);
  ASSERT_TRUE(ctx().save().ok());
  ChatDetailState* screen = screen_.get();
  screen->open();
  QSignalSpy dismissed(screen, &ChatDetailState::dismissRequested);

  screen->confirmations()->clearHistory("for_both");
  EXPECT_EQ(dismissed.count(), 0);
  EXPECT_EQ(s().messages().messageCount(chat_->id(), 10), 0);
  // A scope that belongs to no button does nothing.
  screen->confirmations()->deleteChat("for_me");
  EXPECT_EQ(dismissed.count(), 0);

  screen->confirmations()->deleteChat("delete_for_both");
  EXPECT_EQ(dismissed.count(), 1);
  EXPECT_EQ(s().chats().chat(chat_->id()), nullptr);
}

}  // namespace
}  // namespace kandro::chat

#include "app/chat/detail/chat_detail_state.h"
#include "app/people/contacts/contacts_test_support.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/screen_state_test_support.h"
#include "app/people/contacts/block_list.h"

namespace kandro::chat {
namespace {

using store::UIChatMessage;

class ChatDetailStateTest : public testing::ScreenStateTest {};

TEST_F(ChatDetailStateTest, OpeningTargetsTheChatShowsItAndMarksItReadOnce) {
  auto chat = addChat("alice", 3);
  auto screen = screenFor(*chat);
  ASSERT_TRUE(screen->hasChat());
  EXPECT_FALSE(screen->list()->onScreen());
  QSignalSpy chats(vm_.get(), &state::AppViewModel::chatsChanged);

  screen->open();
  EXPECT_TRUE(screen->list()->onScreen());
  EXPECT_EQ(chatVM_->target(), "alice");
  EXPECT_EQ(vm_->screen().visibleChatId(), chat->id());
  EXPECT_EQ(chat->unreadCount(), 0);
  drain();
  EXPECT_EQ(chats.count(), 1);
  EXPECT_FALSE(ctx().hasChanges());

  // A second visit with nothing unread publishes nothing.
  screen->leave();
  screen->open();
  drain();
  EXPECT_EQ(chats.count(), 1);
}

// The screen follows the block list of the services its view sets, once: a
// list set on it before stays, later services change nothing.
TEST_F(ChatDetailStateTest, FollowsTheBlockListOfItsServicesUnlessOneWasSet) {
  auto chat = addChat("bob");
  const auto opener = [this](const char* name) {
    return contacts::testing_support::settingsIn(
        QString::fromStdString((dir_.path() / name).string()));
  };
  contacts::BlockList given(opener("given.ini"));
  contacts::BlockList own(opener("own.ini"));
  given.load(nullptr, "me");
  own.load(nullptr, "me");
  given.setBlocked("bob", true);
  ChatDetailServices services(&given);
  ChatDetailServices none(nullptr);

  auto screen = screenFor(*chat);
  screen->setServices(&services);
  EXPECT_EQ(screen->services(), &services);
  EXPECT_EQ(screen->capabilities()->blockList(), &given);
  EXPECT_EQ(screen->capabilities()->bottomBar(), "unblock");
  screen->setServices(&none);
  EXPECT_EQ(screen->capabilities()->blockList(), &given);
  given.setBlocked("bob", false);
  EXPECT_EQ(screen->capabilities()->bottomBar(), "composer");

  auto setFirst = screenFor(*chat);
  setFirst->capabilities()->setBlockList(&own);
  given.setBlocked("bob", true);
  setFirst->setServices(&services);
  EXPECT_EQ(setFirst->capabilities()->blockList(), &own);
  EXPECT_EQ(setFirst->capabilities()->bottomBar(), "composer");

  auto without = screenFor(*chat);
  without->setServices(&none);
  EXPECT_EQ(without->capabilities()->blockList(), nullptr);
}

TEST_F(ChatDetailStateTest, LeavingClearsTheVisibleChatOnlyWhileItIsThisOne) {
  auto a = addChat("alice");
  auto b = addChat("bob");
  auto screenA = screenFor(*a);
  auto screenB = screenFor(*b);
  screenA->open();
  // The next chat's screen opens before the previous one goes.
  screenB->open();
  screenA->leave();
  EXPECT_EQ(vm_->screen().visibleChatId(), b->id());
  EXPECT_FALSE(screenA->list()->onScreen());
  screenB->leave();
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
}

TEST_F(ChatDetailStateTest, OpeningDropsOwnPendingRowsAndLeavingEmptiesTheRows) {
  auto chat = addChat("alice");
  UIChatMessage ownMedia;
  ownMedia.id = store::Uuid::random();
  UIChatMessage::MediaInfo info;
  info.sender = "me";
  info.isOutgoing = true;
  ownMedia.kind = UIChatMessage::Media{info};
  UIChatMessage ownFile;
  ownFile.id = store::Uuid::random();
  ownFile.kind =
      UIChatMessage::FileNotif{"f1", "a.txt", 4, "alice-me", store::FileState::idle, std::nullopt};
  UIChatMessage system;
  system.id = store::Uuid::random();
  system.kind = UIChatMessage::System{"joined"};
  const auto peerText = textRow("alice", "hi");
  chat::testing::sessionOf(*chatVM_).setSelfId("alice-me");
  chatVM_->setMessages({textRow("alice-me", "own"), ownMedia, peerText, ownFile,
                        textRow("alice-not-me", "x"), system, textRow("me", "literal own")});

  auto screen = screenFor(*chat);
  screen->open();
  const auto& rows = chatVM_->messages();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, ownMedia.id);
  EXPECT_EQ(rows[1].id, peerText.id);
  EXPECT_EQ(std::get<UIChatMessage::Text>(rows[2].kind).sender, "alice-not-me");
  EXPECT_EQ(rows[3].id, system.id);

  screen->selection()->setSelecting(true);
  screen->leave();
  EXPECT_TRUE(chatVM_->messages().empty());
  EXPECT_FALSE(screen->selection()->isSelecting());
  EXPECT_TRUE(screen->selection()->selectedMessageIds().isEmpty());
}

TEST_F(ChatDetailStateTest, PresenceIsPolledWhileShownAndStoppedOnLeaving) {
  auto chat = addChat("alice");
  auto screen = screenFor(*chat);
  screen->open();
  ASSERT_EQ(client_->presenceQueries.size(), 1u);
  EXPECT_EQ(client_->presenceQueries[0].first, "alice");
  clock_->advance(61);
  EXPECT_EQ(client_->presenceQueries.size(), 2u);
  screen->leave();
  clock_->advance(180);
  EXPECT_EQ(client_->presenceQueries.size(), 2u);
}

TEST_F(ChatDetailStateTest, ANewChatIdStartsFromTheInitialState) {
  auto a = addChat("alice");
  auto b = addChat("bob");
  auto screen = screenFor(*a);
  screen->open();
  runDelayed();
  screen->list()->setOpenedAtNewest(true);
  screen->list()->setEndInSight(true);
  screen->selection()->setSelecting(true);
  screen->setChatId(idText(*b));
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
  EXPECT_EQ(screen->header()->title(), QString::fromStdString(b->title()));
  EXPECT_FALSE(screen->list()->onScreen());
  EXPECT_FALSE(screen->list()->olderArmed());
  EXPECT_FALSE(screen->list()->openedAtNewest());
  EXPECT_FALSE(screen->list()->endInSight());
  EXPECT_FALSE(screen->selection()->isSelecting());
  EXPECT_TRUE(screen->composer()->draft()->sendPickedAsMedia());
  EXPECT_TRUE(screen->notices()->unknownSenderWelcome());
}

TEST_F(ChatDetailStateTest, AChatThatReachesTheListAfterOpeningIsOpenedThen) {
  auto chat = s().chats().ensureChat("carol");
  chat->setUnreadCount(2);
  ASSERT_TRUE(ctx().save().ok());
  auto screen = screenFor(*chat);
  screen->open();
  EXPECT_FALSE(screen->hasChat());
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
  vm_->reloadChats();
  EXPECT_TRUE(screen->hasChat());
  EXPECT_EQ(chatVM_->target(), "carol");
  EXPECT_EQ(vm_->screen().visibleChatId(), chat->id());
  EXPECT_EQ(chat->unreadCount(), 0);
}

TEST_F(ChatDetailStateTest, UnknownChatOrViewModelsLeaveTheScreenEmpty) {
  auto screen = std::make_unique<ChatDetailState>();
  screen->setStorage(&s());
  // QML hands the view models over through the meta-object, which refuses
  // anything but a chat view model.
  QObject other;
  EXPECT_FALSE(screen->setProperty("chatViewModel", QVariant::fromValue(&other)));
  screen->setAppViewModel(vm_.get());
  screen->setChatId(QString::fromStdString(store::Uuid::random().toString()));
  EXPECT_EQ(screen->chatViewModel(), nullptr);
  EXPECT_FALSE(screen->hasChat());
  screen->open();
  screen->leave();
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
}

}  // namespace
}  // namespace kandro::chat

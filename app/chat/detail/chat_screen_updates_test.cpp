#include "app/chat/detail/chat_screen_updates.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include <QQmlEngine>
#include <QSignalSpy>

#include "app/chat/activity_log.h"
#include "app/chat/detail/screen_state_test_support.h"
#include "app/client/engine_services.h"
#include "app/media/view/media_view_test_support.h"

namespace kandro::chat {
namespace {

class UpdatesTest : public testing::ScreenStateTest {
 protected:
  int written_ = 0;
};

TEST_F(UpdatesTest, StoredMessageChangesOfThisChatRefreshOnlyWhileShown) {
  auto chat = addChat("alice");
  auto other = addChat("bob");
  auto screen = screenFor(*chat);
  QSignalSpy refresh(screen->list(), &ChatScreenList::refreshTriggerChanged);

  screen->open();
  ASSERT_EQ(refresh.count(), 1);
  const QString opened = screen->list()->refreshTrigger();

  // What the store announces, whoever wrote it.
  const auto message = [this](const store::ChatPtr& of) {
    addMessage(*of, "w" + std::to_string(++written_), written_);
    s().saveChanges();
  };
  struct Case {
    const char* name;
    std::function<void()> write;
    bool refreshes;
  };
  const std::array cases = {
      Case{"a message of another chat", [&] { message(other); }, false},
      Case{"a save that wrote nothing", [this] { s().saveChanges(); }, false},
      Case{"a message of this chat", [&] { message(chat); }, true},
      Case{"this chat's own row",
           [&] {
             chat->setUnreadCount(3);
             s().saveChanges();
           },
           true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = refresh.count();
    c.write();
    EXPECT_EQ(refresh.count() - before, c.refreshes ? 1 : 0);
  }
  EXPECT_NE(screen->list()->refreshTrigger(), opened);

  screen->leave();
  const int left = refresh.count();
  message(chat);
  EXPECT_EQ(refresh.count(), left);
}

// A screen its QML engine makes hears the bus that engine was given, unless
// it was given one of its own before.
TEST_F(UpdatesTest, AScreenMadeByAnEngineHearsTheEnginesBusUnlessItHasOne) {
  auto chat = addChat("bob");
  QQmlEngine engine;
  app::AppNotifications engineBus;
  app::provideToEngine(engine, &engineBus);
  kandro::media::testing::giveMediaViewStandIns(engine, &engineBus);
  struct Case {
    const char* name;
    app::AppNotifications* given;
    app::AppNotifications* heard;
  };
  const std::array cases = {
      Case{"none given", nullptr, &engineBus},
      Case{"one given", &bus_, &bus_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatDetailState screen;
    screen.setStorage(&s());
    screen.updates()->setBus(c.given);
    QQmlEngine::setContextForObject(&screen, engine.rootContext());
    screen.classBegin();
    EXPECT_EQ(screen.updates()->bus(), c.heard);
    screen.setChatViewModel(chatVM_.get());
    screen.setAppViewModel(vm_.get());
    screen.setChatId(idText(*chat));
    screen.open();
    QSignalSpy dismissed(&screen, &ChatDetailState::dismissRequested);
    emit engineBus.chatDeleted(idText(*chat));
    emit bus_.chatDeleted(idText(*chat));
    EXPECT_EQ(dismissed.count(), 1);
    screen.leave();
  }
}

TEST_F(UpdatesTest, ChatDeletedElsewhereClosesOnlyItsOwnScreen) {
  auto chat = addChat("bob");
  auto screen = screenFor(*chat);
  screen->open();
  QSignalSpy dismissed(screen.get(), &ChatDetailState::dismissRequested);
  emit bus_.chatDeleted(QString::fromStdString(store::Uuid::random().toString()));
  emit bus_.chatDeleted("not a uuid");
  // Only the bus the screen was given is heard.
  emit app::AppNotifications::instance().chatDeleted(idText(*chat));
  EXPECT_EQ(dismissed.count(), 0);
  emit bus_.chatDeleted(idText(*chat));
  EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(UpdatesTest, ShowChatRefreshesItsOwnRowsAndContactsReloadTheRecord) {
  auto chat = addChat("bob");
  auto screen = screenFor(*chat);
  screen->open();
  QSignalSpy refreshed(screen->list(), &ChatScreenList::refreshTriggerChanged);
  struct Case {
    const char* name;
    QString chatId;
    bool refreshes;
  };
  const std::array cases = {
      Case{"another chat", QString::fromStdString(store::Uuid::random().toString()), false},
      Case{"not an id", QStringLiteral("alice"), false},
      Case{"empty", QString(), false},
      Case{"this chat", idText(*chat), true},
      Case{"this chat in upper case", idText(*chat).toUpper(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = refreshed.count();
    emit bus_.showChat(c.chatId);
    EXPECT_EQ(refreshed.count() - before, c.refreshes ? 1 : 0);
  }

  // Any contact written, added or changed, reloads the record.
  QSignalSpy reloaded(screen.get(), &ChatDetailState::chatChanged);
  auto contact = store::Contact::make(store::Uuid::random(), "carol", "Carol", std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, {}, {},
                                      std::nullopt, std::nullopt, std::nullopt, store::now());
  s().context().insert(contact);
  ASSERT_TRUE(s().checkedSave().ok());
  contact->setGivenName("Caro");
  ASSERT_TRUE(s().checkedSave().ok());
  EXPECT_EQ(reloaded.count(), 2);
  // Left: nothing is followed any more.
  screen->leave();
  contact->setGivenName("Carla");
  ASSERT_TRUE(s().checkedSave().ok());
  EXPECT_EQ(reloaded.count(), 2);
}

TEST_F(UpdatesTest, ReturningLogsTheRowsShownAgainstTheRowsStored) {
  auto chat = addChat("bob", 2);
  addMessage(*chat, "w1", 1);
  addMessage(*chat, "w2", 2);
  addMessage(*chat, "w3", 3);
  ASSERT_TRUE(ctx().save().ok());
  auto screen = screenFor(*chat);
  screen->updates()->returnedToScreen(2);
  EXPECT_EQ(chat->unreadCount(), 0);
  const QStringList lines = activityLog_.lines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith("[Chat] back on screen: 2 rows shown, 3 stored"))
      << lines.last().toStdString();
}

}  // namespace
}  // namespace kandro::chat

// The adapters that put the chat view model and the app state behind the
// root window's surfaces, over a chat view model with stand-in sessions.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include "app/chat/chat_test_support.h"
#include "app/client/app_notifications.h"
#include "app/entry/app_view_model_surface.h"
#include "app/entry/chat_view_model_host.h"

namespace kandro::entry {
namespace {

using chat::testing::drainEvents;

class EntryAdaptersTest : public chat::testing::ChatVmTest {
 protected:
  std::unique_ptr<AppViewModelSurface> makeSurface() {
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &app::AppNotifications::instance();
    options.settingsFile = dir_.path() + "/defaults.ini";
    return std::make_unique<AppViewModelSurface>(*vm_, std::move(options));
  }

  static store::UIChatMessage shownRow(std::optional<std::string> wireId) {
    store::UIChatMessage row;
    row.id = store::Uuid::random();
    row.wireId = std::move(wireId);
    return row;
  }
};

TEST_F(EntryAdaptersTest, HostForwardsIdentitySoundAndShownRows) {
  ChatViewModelHost host(*vm_);
  chat::testing::sessionOf(*vm_).setSelfId("alice");
  EXPECT_EQ(host.selfId(), "alice");

  host.playMessageSound(store::Uuid::random(), false);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds.front(), chat::NotificationSoundEvent::message);

  // Every row of the wire id goes; rows without one and others stay.
  const auto keptA = shownRow("w-1"), gone1 = shownRow("w-2"), keptB = shownRow(std::nullopt),
             gone2 = shownRow("w-2");
  vm_->setMessages({keptA, gone1, keptB, gone2});
  QSignalSpy changed(vm_.get(), &chat::ChatViewModel::messagesChanged);
  host.removeShownMessages("w-2");
  ASSERT_EQ(vm_->messages().size(), 2u);
  EXPECT_EQ(vm_->messages()[0].id, keptA.id);
  EXPECT_EQ(vm_->messages()[1].id, keptB.id);
  // An unknown wire id leaves the list alone.
  host.removeShownMessages("w-9");
  EXPECT_EQ(vm_->messages().size(), 2u);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(EntryAdaptersTest, HostOffersNoClientWithoutAnSdkSession) {
  ChatViewModelHost host(*vm_);
  EXPECT_EQ(host.client(), nullptr);
  // The stand-in sessions of this fixture do not run over the SDK.
  chat::testing::connectAs(*vm_, "alice");
  ASSERT_NE(vm_->session().client(), nullptr);
  EXPECT_EQ(host.client(), nullptr);
}

TEST_F(EntryAdaptersTest, SurfacePublishesTheAppStateChatsAsRows) {
  auto surface = makeSurface();
  QSignalSpy changed(surface.get(), &root::AppSurface::chatsChanged);
  store::ChatPtr chat = storage_.chats().ensureChat("bob");
  ASSERT_NE(chat, nullptr);
  chat->setUnreadCount(3);
  ASSERT_TRUE(context_->save().ok());

  surface->start();
  ASSERT_GE(changed.count(), 1);
  const QList<root::ChatSummary> rows = surface->chats();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].id.toStdString(), chat->id().toString());
  EXPECT_EQ(rows[0].title.toStdString(), storage_.chats().displayTitle(*chat));
  EXPECT_EQ(rows[0].kind, "direct");
  EXPECT_EQ(rows[0].unreadCount, 3);
  EXPECT_FALSE(rows[0].hasGroupState);
}

TEST_F(EntryAdaptersTest, TermsFlagStaysTheSameOnBothSides) {
  auto surface = makeSurface();
  state::AppViewModel& app = surface->viewModel();

  app.setTermsPending(true);
  EXPECT_TRUE(surface->termsPending());
  // The gate's sign-out closes it from the screen side...
  surface->setTermsPending(false);
  EXPECT_FALSE(app.termsPending());
  // ...so that the next check after signing in again opens it once more.
  app.setTermsPending(true);
  EXPECT_TRUE(surface->termsPending());
}

TEST_F(EntryAdaptersTest, AcceptWithoutSessionAnswersFalseOnceInALaterTurn) {
  auto surface = makeSurface();
  surface->viewModel().setTermsPending(true);
  QSignalSpy finished(surface.get(), &account::TermsSurface::termsAcceptFinished);
  surface->acceptTerms();
  EXPECT_EQ(finished.count(), 0);
  ASSERT_TRUE(chat::testing::waitUntil([&] { return finished.count() > 0; }));
  drainEvents();
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished.front().front().toBool());
  EXPECT_TRUE(surface->termsPending());
}

TEST_F(EntryAdaptersTest, VisibleChatIdTakesOnlyChatIds) {
  auto surface = makeSurface();
  state::AppViewModel& app = surface->viewModel();
  const store::Uuid id = store::Uuid::random();
  struct Case {
    const char* name;
    QString text;
    std::optional<store::Uuid> shown;
  };
  const std::array cases{
      Case{"a chat id", QString::fromStdString(id.toString()), id},
      Case{"not an id", QStringLiteral("chat-1"), std::nullopt},
      Case{"none", QString(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.screen().setVisibleChatId(store::Uuid::random());
    surface->setVisibleChatId(c.text);
    EXPECT_EQ(app.screen().visibleChatId(), c.shown);
  }
}

// The open chat counts as on screen only while the application is in front:
// the surface follows the application's state into the app state.
TEST_F(EntryAdaptersTest, AnOpenChatIsOnScreenOnlyWhileTheApplicationIsInFront) {
  ASSERT_NE(qGuiApp, nullptr);
  auto surface = makeSurface();
  state::AppViewModel& app = surface->viewModel();
  store::ChatPtr chat = storage_.chats().ensureChat("bob");
  ASSERT_NE(chat, nullptr);
  surface->setVisibleChatId(QString::fromStdString(chat->id().toString()));
  struct Step {
    Qt::ApplicationState state;
    bool onScreen;
  };
  for (const Step& s : {Step{Qt::ApplicationInactive, false}, Step{Qt::ApplicationActive, true},
                        Step{Qt::ApplicationHidden, false}, Step{Qt::ApplicationActive, true}}) {
    SCOPED_TRACE(static_cast<int>(s.state));
    emit qGuiApp->applicationStateChanged(s.state);
    EXPECT_EQ(app.applicationActive(), s.onScreen);
    EXPECT_EQ(app.screen().isChatOnScreen(*chat), s.onScreen);
  }
}

}  // namespace
}  // namespace kandro::entry

// The session view model over a chat view model with stand-in sessions: the
// logout, the local wipe and the account deletion, and what it publishes.
#include <array>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/account/session_view_model.h"
#include "app/chat/chat_test_support.h"
#include "app/client/identity_error.h"

namespace kandro::account {
namespace {

using chat::ChatViewModel;
using chat::testing::ChatVmTest;
using chat::testing::connectAs;
using chat::testing::drainEvents;
using chat::testing::FakeChatClient;
using chat::testing::refreshReply;
using chat::testing::sessionOf;
using chat::testing::waitUntil;

class AccountTest : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    session_ = makeSession(*vm_);
  }
  void TearDown() override {
    session_.reset();
    ChatVmTest::TearDown();
  }

  // Over `vm`, which must outlive it.
  std::unique_ptr<SessionViewModel> makeSession(ChatViewModel& vm) {
    return std::make_unique<SessionViewModel>(sessionOf(vm), vm,
                                              sessionStores<SessionViewModel::Deps>());
  }

  // Puts something in every place the wipe clears, for `account`.
  void fillEverything(const QString& account) {
    storage_.chats().ensureChat("bob");
    app::KeychainStrings strings(keychain_);
    for (const char* service :
         {app::KeychainStrings::kSeqsService, app::KeychainStrings::kSeenFilesService,
          app::KeychainStrings::kResyncCursorsService}) {
      strings.write("{\"x\":1}", service, account);
    }
    strings.writeCmdSeq(3, account);
    strings.writeFileSeq(4, account);
    keychain_->write("org.kandro.e2ee", "device-key", "secret");
    auto s = app::openUserSettings();
    s->setValue("expiredFileIds." + account, QStringList{"f"});
    s->setValue("contactsSync.cursor." + account, "c");
    s->setValue("contactsSync.deletes." + account, "d");
    s->setValue("kandro_apns_device_token_hex", "abcd");
    s->sync();
    QDir().mkpath(dir_.path() + "/Documents/kandro-downloads/sent");
    QFile f(dir_.path() + "/Documents/kandro-downloads/sent/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  void expectWiped(const QString& account) {
    EXPECT_TRUE(storage_.chats().allChats().empty());
    app::KeychainStrings strings(keychain_);
    for (const char* service :
         {app::KeychainStrings::kSeqsService, app::KeychainStrings::kSeenFilesService,
          app::KeychainStrings::kResyncCursorsService}) {
      EXPECT_FALSE(strings.read(service, account)) << service;
    }
    EXPECT_FALSE(strings.readCmdSeq(account));
    EXPECT_FALSE(strings.readFileSeq(account));
    EXPECT_FALSE(keychain_->readAny("org.kandro.e2ee"));
    EXPECT_FALSE(sessions_->credentials(account));
    auto s = app::openUserSettings();
    for (const QString& key :
         {"expiredFileIds." + account, "contactsSync.cursor." + account,
          "contactsSync.deletes." + account, QString("kandro_apns_device_token_hex")}) {
      EXPECT_FALSE(s->contains(key)) << key.toStdString();
    }
    EXPECT_EQ(s->value("kandro_saved_selfId").toString(), "");
    EXPECT_TRUE(s->contains("kandro_saved_selfId"));
    EXPECT_FALSE(s->value("kandro_auto_connect").toBool());
    EXPECT_FALSE(s->value("kandro_has_ever_connected").toBool());
    EXPECT_FALSE(QDir(dir_.path() + "/Documents/kandro-downloads").exists());
    EXPECT_EQ(vm_->session().selfId(), "");
    EXPECT_FALSE(sessionOf(*vm_).signIn().usingStoredSession());
    EXPECT_FALSE(sessionOf(*vm_).hasEverConnected());
    EXPECT_TRUE(vm_->messages().empty());
    EXPECT_FALSE(vm_->session().connected());
    EXPECT_EQ(session_->selfId(), "");
    EXPECT_FALSE(session_->connected());
  }

  // Over `vm_`; released before it.
  std::unique_ptr<SessionViewModel> session_;
};

TEST_F(AccountTest, LogoutWaitsForTheServerThenWipesEverything) {
  connectAs(*vm_, "amy");
  fillEverything("amy");
  auto client = clients[0];
  QString reason;
  QObject::connect(&notices_, &app::AppNotifications::userDidLogout, vm_.get(),
                   [&](const QString& r) { reason = r; });
  session_->logout();
  EXPECT_TRUE(sessionOf(*vm_).isDisconnecting());
  EXPECT_TRUE(client->called("e2eeLeave"));
  EXPECT_TRUE(client->called("identityLogout|sess-amy"));
  // A second logout while waiting does nothing.
  session_->logout();
  // The server closes the connection: that counts as its confirmation.
  client->currentHandlers().onDisconnect("closed by server");
  ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm_).isDisconnecting(); }));
  EXPECT_FALSE(logHas("logout: server did not confirm, wiping locally"));
  EXPECT_TRUE(logHas("logout: ending session on the server"));
  EXPECT_TRUE(client->closed);
  EXPECT_FALSE(client->persistDedup);
  EXPECT_EQ(reason, "user_logout");
  expectWiped("amy");
}

TEST_F(AccountTest, LogoutWithoutConfirmationWipesAfterTheWait) {
  connectAs(*vm_, "amy");
  fillEverything("amy");
  session_->logout();
  ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm_).isDisconnecting(); }));
  EXPECT_TRUE(logHas("logout: server did not confirm, wiping locally"));
  expectWiped("amy");
}

TEST_F(AccountTest, OfflineLogoutWipesAtOnceUnderTheMeAccount) {
  fillEverything("me");
  session_->logout();
  EXPECT_FALSE(sessionOf(*vm_).isDisconnecting());
  EXPECT_TRUE(clients.empty());
  expectWiped("me");
}

TEST_F(AccountTest, AccountDeletionNeedsAConnectionAndAConfirmation) {
  session_->deleteAccount();
  EXPECT_EQ(session_->accountDeleteError(), "Connect to the server to delete your account.");

  connectAs(*vm_, "amy");
  fillEverything("amy");
  session_->deleteAccount();
  EXPECT_TRUE(session_->isDeletingAccount());
  EXPECT_TRUE(session_->accountDeleteError().isNull());
  EXPECT_TRUE(lastClient().called("deleteAccount|1"));
  lastClient().onAccountDeleted("pending");
  EXPECT_TRUE(session_->isDeletingAccount());
  lastClient().onAccountDeleted("deleted");
  EXPECT_FALSE(session_->isDeletingAccount());
  EXPECT_EQ(sessionOf(*vm_).alerts().accountNotice(), "Your account was deleted.");
  EXPECT_TRUE(sessionOf(*vm_).alerts().openConnectRequested());
  EXPECT_TRUE(logHas("account: deleted on the server, wiping local data"));
  expectWiped("amy");
}

TEST_F(AccountTest, RefusedDeletionReportsAtOnce) {
  prepareClient = [](FakeChatClient& c) { c.account().deleteAccountStatus = -1; };
  connectAs(*vm_, "amy");
  storage_.chats().ensureChat("bob");
  session_->deleteAccount();
  EXPECT_FALSE(session_->isDeletingAccount());
  EXPECT_EQ(session_->accountDeleteError(),
            "The server did not answer. Your account was not deleted; try again.");
  EXPECT_EQ(storage_.chats().allChats().size(), 1u);
}

TEST_F(AccountTest, RevokedSessionAsksForSignInOrWipesWhenOrdered) {
  for (const bool wipe : {false, true}) {
    SCOPED_TRACE(wipe ? "with erase order" : "without erase order");
    auto vm = makeViewModel();
    auto session = makeSession(*vm);
    sessions_->save("s", "r", "amy");
    storage_.chats().ensureChat("bob");
    refreshAnswer = app::IdentityError::server("session_revoked");
    // The identity service raises the erase order while it answers.
    onRefresh = [wipe] {
      if (wipe) app::openUserSettings()->setValue("kandro_remote_wipe_pending", true);
    };
    sessionOf(*vm).setSelfId("amy");
    ASSERT_TRUE(sessionOf(*vm).signIn().resumeStoredSession(true));
    ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm).isConnecting(); }));
    EXPECT_FALSE(sessions_->credentials("amy"));
    EXPECT_TRUE(vm->session().connectError().isNull());
    EXPECT_TRUE(sessionOf(*vm).alerts().openConnectRequested());
    EXPECT_EQ(sessionOf(*vm).alerts().sessionEndedAlert(), !wipe);
    EXPECT_EQ(storage_.chats().allChats().empty(), wipe);
    EXPECT_FALSE(app::openUserSettings()->value("kandro_remote_wipe_pending").toBool());
    if (wipe) {
      EXPECT_EQ(sessionOf(*vm).alerts().accountNotice(),
                "You were signed out from another device, and Kandro's data on this device was "
                "erased.");
      EXPECT_EQ(vm->session().selfId(), "");
    }
    EXPECT_TRUE(logHas("✗ silent reconnect failed (session revoked): session_revoked"));
  }
}

TEST_F(AccountTest, SigningOutEndsTheRetries) {
  struct Case {
    const char* name;
    std::function<void(ChatViewModel&, SessionViewModel&)> signOut;
  };
  const std::array<Case, 2> cases{{
      {"disconnect", [](ChatViewModel& vm, SessionViewModel&) { sessionOf(vm).disconnect(true); }},
      {"logout", [](ChatViewModel&, SessionViewModel& session) { session.logout(); }},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    retries.clear();
    refreshRequests.clear();
    app::openUserSettings()->remove("kandro_auto_connect");
    sessions_->save("s", "r", "amy");
    refreshAnswer = app::IdentityError::dialFailed("no route");
    auto vm = makeViewModel();
    auto session = makeSession(*vm);
    sessionOf(*vm).setSelfId("amy");
    ASSERT_TRUE(sessionOf(*vm).signIn().resumeStoredSession(true));
    ASSERT_TRUE(waitUntil([&] { return !sessionOf(*vm).isConnecting(); }));
    ASSERT_EQ(retries.size(), 1u);
    c.signOut(*vm, *session);
    refreshAnswer = refreshReply("access-2");
    retries[0].fire();
    drainEvents();
    EXPECT_FALSE(sessionOf(*vm).isConnecting());
    EXPECT_EQ(refreshRequests.size(), 1u);
    EXPECT_EQ(retries.size(), 1u);
  }
}

TEST_F(AccountTest, TheScreensReadAndEditTheSessionItself) {
  int errorSignals = 0;
  QObject::connect(session_.get(), &ChatSurface::connectErrorChanged, [&] { ++errorSignals; });
  session_->setSelfId("amy");
  EXPECT_EQ(vm_->session().selfId(), "amy");
  // The address and the alerts the screens edit are the session's own.
  EXPECT_EQ(session_->address(), &sessionOf(*vm_).address());
  EXPECT_EQ(session_->alerts(), &sessionOf(*vm_).alerts());

  vm_->session().setConnectError("Couldn't reach the server");
  EXPECT_TRUE(session_->hasConnectError());
  EXPECT_EQ(session_->connectError(), "Couldn't reach the server");
  EXPECT_EQ(errorSignals, 1);
  // A dismissed error stays dismissed when something else of the session
  // changes afterwards.
  session_->clearConnectError();
  EXPECT_FALSE(session_->hasConnectError());
  EXPECT_TRUE(vm_->session().connectError().isEmpty());
  sessionOf(*vm_).address().setTransport("auto");
  EXPECT_FALSE(session_->hasConnectError());
  EXPECT_EQ(errorSignals, 2);

  auto& alerts = *session_->alerts();
  alerts.setAccountNotice("Your account was deleted.");
  EXPECT_TRUE(alerts.hasAccountNotice());
  alerts.clearAccountNotice();
  EXPECT_FALSE(alerts.hasAccountNotice());
  EXPECT_TRUE(alerts.accountNotice().isEmpty());
}

TEST_F(AccountTest, AConnectionLostAndBackIsAResumeOnTheSurface) {
  connectAs(*vm_, "amy");
  ASSERT_TRUE(session_->connected());
  EXPECT_FALSE(session_->connectionResumed());
  std::vector<std::pair<bool, bool>> seen;  // connected, resumed at each change
  QObject::connect(session_.get(), &ChatSurface::connectedChanged, [&] {
    seen.emplace_back(session_->connected(), session_->connectionResumed());
  });
  lastClient().currentHandlers().onConnectionLost();
  ASSERT_TRUE(waitUntil([&] { return !session_->connected(); }));
  lastClient().currentHandlers().onConnect();
  ASSERT_TRUE(waitUntil([&] { return session_->connected(); }));
  const std::vector<std::pair<bool, bool>> expected{{false, false}, {true, true}};
  EXPECT_EQ(seen, expected);
}

TEST_F(AccountTest, ChatViewModelAsksTheCallQueryGivenToTheSession) {
  session_.reset();
  auto session = makeSession(*vm_);
  EXPECT_FALSE(vm_->callIsOngoing());
  bool ongoing = true;
  session->callIsOngoing = [&ongoing] { return ongoing; };
  EXPECT_TRUE(vm_->callIsOngoing());
  ongoing = false;
  EXPECT_FALSE(vm_->callIsOngoing());
  ongoing = true;
  session.reset();
  EXPECT_FALSE(vm_->callIsOngoing());
}

}  // namespace
}  // namespace kandro::account

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/chat/chat_test_support.h"

namespace kandro::chat {
namespace {

using testing::ChatVmTest;
using testing::connectAs;
using testing::drainEvents;
using testing::FakeChatClient;
using testing::waitUntil;

class AccountTest : public ChatVmTest {
 protected:
  // Puts something in every place the wipe clears, for `account`.
  void fillEverything(const QString& account) {
    storage_.ensureChat("bob");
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
    EXPECT_TRUE(storage_.allChats().empty());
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
    EXPECT_EQ(vm_->selfId(), "");
    EXPECT_FALSE(vm_->usingStoredSession());
    EXPECT_FALSE(vm_->hasEverConnected());
    EXPECT_TRUE(vm_->messages().empty());
    EXPECT_FALSE(vm_->connected());
  }
};

TEST_F(AccountTest, LogoutWaitsForTheServerThenWipesEverything) {
  connectAs(*vm_, "amy");
  fillEverything("amy");
  auto client = clients[0];
  QString reason;
  QObject::connect(&app::AppNotifications::instance(), &app::AppNotifications::userDidLogout,
                   vm_.get(), [&](const QString& r) { reason = r; });
  vm_->logout();
  EXPECT_TRUE(vm_->isDisconnecting());
  EXPECT_TRUE(client->called("e2eeLeave"));
  EXPECT_TRUE(client->called("identityLogout|sess-amy"));
  // A second logout while waiting does nothing.
  vm_->logout();
  // The server closes the connection: that counts as its confirmation.
  client->currentHandlers().onDisconnect("closed by server");
  ASSERT_TRUE(waitUntil([&] { return !vm_->isDisconnecting(); }));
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
  vm_->logout();
  ASSERT_TRUE(waitUntil([&] { return !vm_->isDisconnecting(); }));
  EXPECT_TRUE(logHas("logout: server did not confirm, wiping locally"));
  expectWiped("amy");
}

TEST_F(AccountTest, OfflineLogoutWipesAtOnceUnderTheMeAccount) {
  fillEverything("me");
  vm_->logout();
  EXPECT_FALSE(vm_->isDisconnecting());
  EXPECT_TRUE(clients.empty());
  expectWiped("me");
}

TEST_F(AccountTest, AccountDeletionNeedsAConnectionAndAConfirmation) {
  vm_->deleteAccount();
  EXPECT_EQ(vm_->accountDeleteError(), "Connect to the server to delete your account.");

  connectAs(*vm_, "amy");
  fillEverything("amy");
  vm_->deleteAccount();
  EXPECT_TRUE(vm_->isDeletingAccount());
  EXPECT_TRUE(vm_->accountDeleteError().isNull());
  EXPECT_TRUE(lastClient().called("deleteAccount|1"));
  lastClient().onAccountDeleted("pending");
  EXPECT_TRUE(vm_->isDeletingAccount());
  lastClient().onAccountDeleted("deleted");
  EXPECT_FALSE(vm_->isDeletingAccount());
  EXPECT_EQ(vm_->accountNotice(), "Your account was deleted.");
  EXPECT_TRUE(vm_->openConnectRequested());
  EXPECT_TRUE(logHas("account: deleted on the server, wiping local data"));
  expectWiped("amy");
}

TEST_F(AccountTest, RefusedDeletionReportsAtOnce) {
  prepareClient = [](FakeChatClient& c) { c.deleteAccountStatus = -1; };
  connectAs(*vm_, "amy");
  storage_.ensureChat("bob");
  vm_->deleteAccount();
  EXPECT_FALSE(vm_->isDeletingAccount());
  EXPECT_EQ(vm_->accountDeleteError(),
            "The server did not answer. Your account was not deleted; try again.");
  EXPECT_EQ(storage_.allChats().size(), 1u);
}

}  // namespace
}  // namespace kandro::chat

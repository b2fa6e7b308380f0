// Logout, the local wipe and account deletion.
#include <QDir>
#include <QFile>
#include <QTimer>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/client/app_notifications.h"
#include "app/client/app_paths.h"
#include "app/client/badge_count.h"
#include "app/texts/localized.h"

namespace kandro::chat {
namespace {

constexpr int kLogoutPollMs = 100;
constexpr int kLogoutPolls = 30;
constexpr int kDeletionWatchdogMs = 15000;
constexpr const char* kEndToEndService = "org.kandro.e2ee";

const char* noAnswerText() {
  return "The server did not answer. Your account was not deleted; try again.";
}

// This device's end-to-end material and message marks.
void removeEndToEndMaterial(app::KeychainStore* keychain) {
  if (keychain) {
    // Bounded: a store that fails to remove would otherwise answer the same
    // item for ever.
    for (int i = 0; i < 10000; ++i) {
      auto item = keychain->readAny(kEndToEndService);
      if (!item) break;
      keychain->remove(kEndToEndService, item->first);
    }
  }
  const QString data = app::appDataFolder();
  QDir(data + "/e2ee").removeRecursively();
  QFile::remove(data + "/e2ee-message-marks.json");
}

}  // namespace

void ChatViewModel::logout() {
  if (isDisconnecting_) return;
  if (connected_ && client_ && client_->handle() != 0) (void)client_->e2eeLeave();
  if (connected_ && client_ && deps_.sessions) {
    if (auto creds = deps_.sessions->credentials(selfId_)) {
      if (client_->identityLogout(creds->sessionID.toStdString()) == 0) {
        app::openUserSettings()->setValue(app::kAutoConnectKey, false);
        setIsDisconnecting(true);
        logActivity("logout: ending session on the server");
        confirmLogoutWait(0);
        return;
      }
    }
  }
  wipeLocalData();
}

void ChatViewModel::confirmLogoutWait(int polls) {
  // A dropped connection counts as the server's confirmation.
  if (connected_ && polls < kLogoutPolls) {
    QPointer<ChatViewModel> weak(this);
    QTimer::singleShot(kLogoutPollMs, this, [weak, polls] {
      if (weak) weak->confirmLogoutWait(polls + 1);
    });
    return;
  }
  if (connected_) logActivity("logout: server did not confirm, wiping locally");
  setIsDisconnecting(false);
  wipeLocalData();
}

void ChatViewModel::wipeLocalData() {
  disconnect(false);
  app::AppNotifications::post(
      [](app::AppNotifications& n) { emit n.userDidLogout(app::kUserLogoutReason); });
  storage().deleteAllData();
  app::setBadgeCount(0);
  removeEndToEndMaterial(deps_.keychain.get());
  if (deps_.resetEndToEnd) deps_.resetEndToEnd();

  const QString account = accountName();
  if (deps_.keychain) {
    app::KeychainStrings strings(deps_.keychain);
    strings.remove(app::KeychainStrings::kSeqsService, account);
    strings.deleteCmdSeq(account);
    strings.deleteFileSeq(account);
    strings.remove(app::KeychainStrings::kSeenFilesService, account);
    strings.remove(app::KeychainStrings::kResyncCursorsService, account);
  }
  if (deps_.sessions) deps_.sessions->clear(account);
  if (auto* refresher = deps_.refresher) inBackground([refresher] { refresher->forget(); });

  auto s = app::openUserSettings();
  s->remove("expiredFileIds." + account);
  profileStore_->removeCaches(account);
  if (deps_.removeAccountCaches) deps_.removeAccountCaches(account);
  if (deps_.resetContacts) {
    deps_.resetContacts(account);
  } else {
    s->remove("contactsSync.cursor." + account);
    s->remove("contactsSync.deletes." + account);
  }
  // The push device token goes with the account.
  s->remove("kandro_apns_device_token_hex");
  if (!deps_.documentsFolder.isEmpty()) {
    QDir(deps_.documentsFolder + "/kandro-downloads").removeRecursively();
  }
  s->setValue(app::kSavedSelfIdKey, QString(""));
  s->setValue(app::kAutoConnectKey, false);
  s->setValue("kandro_has_ever_connected", false);
  s->sync();

  setSelfId(QString(""));
  setUsingStoredSession(false);
  assign(hasEverConnected_, false, &ChatViewModel::hasEverConnectedChanged);
  setConnectError(QString());
  setMessages({});
}

void ChatViewModel::setAccountDeleteError(const QString& v) {
  if (accountDeleteError_ == v && accountDeleteError_.isNull() == v.isNull()) return;
  accountDeleteError_ = v;
  emit accountDeleteErrorChanged();
}

void ChatViewModel::deleteAccount() {
  if (isDeletingAccount_) return;
  auto setError = [this](const QString& text) {
    if (accountDeleteError_ == text && accountDeleteError_.isNull() == text.isNull()) return;
    accountDeleteError_ = text;
    emit accountDeleteErrorChanged();
  };
  if (!connected_ || !client_) {
    setError(localized("Connect to the server to delete your account."));
    return;
  }
  assign(isDeletingAccount_, true, &ChatViewModel::isDeletingAccountChanged);
  setError(QString());
  QPointer<ChatViewModel> weak(this);
  client_->setOnAccountDeleted([weak](const QString& status) {
    if (!weak || !weak->isDeletingAccount_ || status != "deleted") return;
    weak->assign(weak->isDeletingAccount_, false, &ChatViewModel::isDeletingAccountChanged);
    logActivity("account: deleted on the server, wiping local data");
    app::openUserSettings()->setValue(app::kAutoConnectKey, false);
    weak->wipeLocalData();
    weak->setOpenConnectRequested(true);
    weak->setAccountNotice(localized("Your account was deleted."));
  });
  if (client_->deleteAccount(1) != 0) {
    assign(isDeletingAccount_, false, &ChatViewModel::isDeletingAccountChanged);
    setError(localized(noAnswerText()));
    return;
  }
  QTimer::singleShot(kDeletionWatchdogMs, this, [weak, setError] {
    if (!weak || !weak->isDeletingAccount_) return;
    weak->assign(weak->isDeletingAccount_, false, &ChatViewModel::isDeletingAccountChanged);
    setError(localized(noAnswerText()));
  });
}

}  // namespace kandro::chat

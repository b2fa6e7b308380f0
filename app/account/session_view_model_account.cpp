// Logout, the local wipe and account deletion.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include "app/account/session_view_model.h"
#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/client/app_notifications.h"
#include "app/client/e2ee_key_store.h"
#include "app/platform/app_paths.h"
#include "app/platform/badge_count.h"
#include "app/platform/keychain_strings.h"
#include "app/platform/stored_settings.h"
#include "app/store/storage_service.h"
#include "app/texts/localized.h"

namespace kandro::account {
namespace {

using chat::localized;
using chat::logActivity;

constexpr int kLogoutPollMs = 100;
constexpr int kLogoutPolls = 30;
constexpr int kDeletionWatchdogMs = 15000;

const char* noAnswerText() {
  return "The server did not answer. Your account was not deleted; try again.";
}

// This device's end-to-end material and message marks.
void removeEndToEndMaterial(app::KeychainStore* keychain) {
  if (keychain) {
    app::E2EEKeyStore::removeAll(*keychain);
  } else {
    QDir(app::E2EEKeyStore::folder()).removeRecursively();
  }
  QFile::remove(app::appDataFolder() + "/e2ee-message-marks.json");
}

}  // namespace

void SessionViewModel::logout() {
  if (session().isDisconnecting()) return;
  const auto& client = session().client();
  if (session().connected() && client && client->handle() != 0) (void)client->e2ee().leave();
  if (session().connected() && client && deps_.sessions) {
    if (auto creds = deps_.sessions->credentials(session().selfId())) {
      if (client->account().identityLogout(creds->sessionID.toStdString()) == 0) {
        app::stored::write(*app::openUserSettings(), app::stored::kAutoConnect, false);
        session().setIsDisconnecting(true);
        logActivity("logout: ending session on the server");
        confirmLogoutWait(0);
        return;
      }
    }
  }
  wipeLocalData();
}

void SessionViewModel::confirmLogoutWait(int polls) {
  // A dropped connection counts as the server's confirmation.
  if (session().connected() && polls < kLogoutPolls) {
    QPointer<SessionViewModel> weak(this);
    QTimer::singleShot(kLogoutPollMs, this, [weak, polls] {
      if (weak) weak->confirmLogoutWait(polls + 1);
    });
    return;
  }
  if (session().connected()) logActivity("logout: server did not confirm, wiping locally");
  session().setIsDisconnecting(false);
  wipeLocalData();
}

void SessionViewModel::wipeLocalData() {
  session().disconnect(false);
  if (deps_.notices != nullptr) {
    deps_.notices->post(
        [](app::AppNotifications& n) { emit n.userDidLogout(app::kUserLogoutReason); });
  }
  if (deps_.storage) deps_.storage->deleteAllData();
  app::setBadgeCount(0);
  removeEndToEndMaterial(deps_.keychain.get());
  if (deps_.resetEndToEnd) deps_.resetEndToEnd();

  const QString account = session().selfId().isEmpty() ? QStringLiteral("me") : session().selfId();
  if (deps_.keychain) {
    app::KeychainStrings(deps_.keychain).removeAccountCursors(account);
  }
  if (deps_.sessions) deps_.sessions->clear(account);
  if (auto* refresher = deps_.refresher) pool_.start([refresher] { refresher->forget(); });

  auto s = app::openUserSettings();
  s->remove(app::stored::kExpiredFileIds.keyFor(account));
  vm_->profileStore().removeCaches(account);
  if (deps_.removeAccountCaches) deps_.removeAccountCaches(account);
  if (deps_.resetContacts) {
    deps_.resetContacts(account);
  } else {
    s->remove(app::stored::kContactsCursor.keyFor(account));
    s->remove(app::stored::kContactsPendingDeletes.keyFor(account));
  }
  // The push device token goes with the account.
  s->remove(app::stored::kPushDeviceToken.name());
  if (!deps_.documentsFolder.isEmpty()) {
    QDir(deps_.documentsFolder + "/kandro-downloads").removeRecursively();
  }
  app::stored::write(*s, app::stored::kSavedSelfId, QString(""));
  app::stored::write(*s, app::stored::kAutoConnect, false);
  app::stored::write(*s, app::stored::kHasEverConnected, false);
  s->sync();

  session().resetSignedInState();
  vm_->setMessages({});
}

void SessionViewModel::setIsDeletingAccount(bool v) {
  if (isDeletingAccount_ == v) return;
  isDeletingAccount_ = v;
  emit isDeletingAccountChanged();
}

void SessionViewModel::setAccountDeleteError(const QString& v) {
  if (accountDeleteError_ == v && accountDeleteError_.isNull() == v.isNull()) return;
  accountDeleteError_ = v;
  emit accountDeleteErrorChanged();
}

void SessionViewModel::deleteAccount() {
  if (isDeletingAccount_) return;
  const auto& client = session().client();
  if (!session().connected() || !client) {
    setAccountDeleteError(localized("Connect to the server to delete your account."));
    return;
  }
  setIsDeletingAccount(true);
  setAccountDeleteError(QString());
  QPointer<SessionViewModel> weak(this);
  client->setOnAccountDeleted([weak](const QString& status) {
    if (!weak || !weak->isDeletingAccount_ || status != "deleted") return;
    weak->setIsDeletingAccount(false);
    logActivity("account: deleted on the server, wiping local data");
    app::stored::write(*app::openUserSettings(), app::stored::kAutoConnect, false);
    weak->wipeLocalData();
    weak->session().alerts().setOpenConnectRequested(true);
    weak->session().alerts().setAccountNotice(localized("Your account was deleted."));
  });
  if (client->account().deleteAccount(1) != 0) {
    setIsDeletingAccount(false);
    setAccountDeleteError(localized(noAnswerText()));
    return;
  }
  QTimer::singleShot(kDeletionWatchdogMs, this, [weak] {
    if (!weak || !weak->isDeletingAccount_) return;
    weak->setIsDeletingAccount(false);
    weak->setAccountDeleteError(localized(noAnswerText()));
  });
}

}  // namespace kandro::account

#include "app/client/e2ee_status.h"

#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include "app/client/e2ee_key_store.h"
#include "app/client/kandro_client.h"
#include "app/client/sdk_strings.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/platform/stored_settings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// Copies an SDK string and releases it; none for NULL.
}  // namespace

bool E2EEStatus::deviceReady() const {
  if (!state_.isEmpty()) return state_ == QLatin1String("ready");
  return stored::read(*openUserSettings(), stored::kDeviceReady);
}

unsigned long long E2EEStatus::handle() const {
  std::shared_ptr<KandroClient> c = client();
  return c ? c->handle() : 0;
}

QString E2EEStatus::clientUser() const {
  std::shared_ptr<KandroClient> c = client();
  return c ? c->cfg().userId : QString();
}

void E2EEStatus::setClient(std::weak_ptr<KandroClient> client) {
  client_ = std::move(client);
  restoringPending_ = false;  // a restore of an earlier client ended with it
  phrases_.loadKept(clientUser());
  emit clientChanged();
}

void E2EEStatus::setShowUpdateOtherDevices(bool on) {
  if (on == showUpdateOtherDevices_) return;
  showUpdateOtherDevices_ = on;
  emit showUpdateOtherDevicesChanged();
}

void E2EEStatus::setChangedPeers(const QSet<QString>& peers) {
  if (peers == changedPeers_) return;
  changedPeers_ = peers;
  emit changedPeersChanged();
}

void E2EEStatus::refreshPeerState(const QString& peer) {
  const unsigned long long h = handle();
  if ((state_ == QLatin1String("ready") || state_ == QLatin1String("needs_link")) && h != 0) {
    QByteArray p = peer.toUtf8();
    const QString text =
        takeText(Kandro_E2EEPeerState(h, p.data())).value_or(QStringLiteral("unknown"));
    if (text != QLatin1String("unknown")) {
      if (peerStates_.value(peer) == text && peerStates_.contains(peer)) return;
      peerStates_.insert(peer, text);
      emit peerStatesChanged();
      return;
    }
  }
  if (peerStates_.remove(peer) > 0) emit peerStatesChanged();
}

void E2EEStatus::refreshBackupState() {
  const unsigned long long h = handle();
  QString text = QStringLiteral("none");
  if (h != 0) text = takeText(Kandro_E2EEBackupState(h)).value_or(text);
  if (text == backupState_) return;
  backupState_ = text;
  emit backupStateChanged();
}

bool E2EEStatus::useCodeword(const QString& phrase) {
  backupEvent_.reset();
  emit backupChanged();
  bool ok = false;
  if (const unsigned long long h = handle(); h != 0) {
    QByteArray p = phrase.toUtf8();
    ok = Kandro_E2EEUseCodeword(h, p.data()) == 1;
  }
  refreshBackupState();
  return ok;
}

bool E2EEStatus::setCodeword(const QString& phrase, const QString& password) {
  backupEvent_.reset();
  emit backupChanged();
  const unsigned long long h = handle();
  if (h == 0) return false;
  QByteArray p = phrase.toUtf8();
  QByteArray pw = password.toUtf8();
  return Kandro_E2EESetCodeword(h, p.data(), pw.data()) == 1;
}

bool E2EEStatus::restoreBackup(const QString& phrase) {
  backupEvent_.reset();
  emit backupChanged();
  const unsigned long long h = handle();
  if (h == 0) return false;
  QByteArray p = phrase.toUtf8();
  return Kandro_E2EERestoreBackup(h, p.data()) == 1;
}

void E2EEStatus::setBackupOn(bool on) {
  if (const unsigned long long h = handle(); h != 0) (void)Kandro_E2EESetBackupOn(h, on ? 1 : 0);
  refreshBackupState();
}

bool E2EEStatus::resetKeys(const QString& password) {
  lastError_.reset();
  emit lastErrorChanged();
  const unsigned long long h = handle();
  if (h == 0) return false;
  QByteArray pw = password.toUtf8();
  return Kandro_E2EEResetKeys(h, pw.data()) == 1;
}

std::optional<QString> E2EEStatus::linkCode() {
  const unsigned long long h = handle();
  if (h == 0) return std::nullopt;
  return takeText(Kandro_E2EELinkCode(h));
}

void E2EEStatus::reset() { E2EEKeyStore::removeAll(*defaultKeychainStore()); }

void E2EEStatus::applyState(const QString& state) {
  state_ = state;
  emit stateChanged();  // also when unchanged: every event is published
  stored::write(*openUserSettings(), stored::kDeviceReady, state == QLatin1String("ready"));

  const unsigned long long h = handle();
  if (state == QLatin1String("ready") && phrases_.phrase() && h != 0) {
    QByteArray p = phrases_.phrase()->toUtf8();
    if (Kandro_E2EEUseCodeword(h, p.data()) == 1) phrases_.setPhrase(std::nullopt);
  }
  // The phrase stays until the restore's answer: a quit meanwhile keeps it.
  if (state == QLatin1String("needs_link") && phrases_.restorePhrase() && !restoringPending_) {
    restoringPending_ = restoreBackup(*phrases_.restorePhrase());
  }
  refreshBackupState();
}

void E2EEStatus::peerKeysChanged(const QString& peer, const QString& kind) {
  if (kind == QLatin1String("changed") && !changedPeers_.contains(peer)) {
    changedPeers_.insert(peer);
    emit changedPeersChanged();
  }
  refreshPeerState(peer);
  emit peerKeysArrived(peer);
}

void E2EEStatus::noteError(const QString& text) {
  lastError_ = text;
  emit lastErrorChanged();
}

void E2EEStatus::noteBackup(const QString& event, int64_t retryAfter) {
  // A wrong phrase or a missing backup will not restore on a second try;
  // other refusals ("failed", "too_many_attempts") may.
  const bool restored = event == QLatin1String("restored");
  const bool hopeless =
      event == QLatin1String("invalid_codeword") || event == QLatin1String("none");
  const bool endsPendingRestore = restoringPending_ && event != QLatin1String("uploaded") &&
                                  event != QLatin1String("codeword_set");
  if (phrases_.restorePhrase() && (restored || (endsPendingRestore && hopeless))) {
    phrases_.setRestorePhrase(std::nullopt);
  }
  if (restored || endsPendingRestore) restoringPending_ = false;
  backupEvent_ = event;
  backupRetryAfter_ = retryAfter;
  emit backupChanged();
  refreshBackupState();
}

void E2EEStatus::noteAccountKeyCreated() { setShowUpdateOtherDevices(true); }

void E2EEStatus::noteWaitingMessage(const QString& sender, const QString& recipient,
                                    const QString& messageId, int64_t timestamp) {
  if (onWaitingMessage_) onWaitingMessage_(sender, recipient, messageId, timestamp);
}

void E2EEStatus::noteVerification(const QString& document) { emit verificationEvent(document); }

void E2EEStatus::noteSendFailed(const QString& messageId, const QString& reason) {
  emit sendFailed(messageId, reason);
}

void E2EEStatus::noteSealedMediaSent(const QString& document) { emit sealedMediaSent(document); }

}  // namespace kandro::app

#include "app/client/e2ee_status.h"

#include <utility>

#include <QCoreApplication>
#include <QThread>

#include "app/client/kandro_client.h"

namespace kandro::app {

E2EEStatus& E2EEStatus::shared() {
  Q_ASSERT(QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread());
  static E2EEStatus* status = new E2EEStatus();  // lives for the process
  return *status;
}

void E2EEStatus::setClient(std::weak_ptr<KandroClient> client) {
  client_ = std::move(client);
  emit clientChanged();
}

void E2EEStatus::setState(const QString& state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged();
}

void E2EEStatus::notePeerKeys(const QString& peerId, const QString& what) {
  emit peerKeysChanged(peerId, what);
}

void E2EEStatus::setError(const QString& text) {
  error_ = text;
  emit errorChanged();
}

void E2EEStatus::noteBackup(const QString& event, int64_t retryAfter) {
  backupEvent_ = event;
  backupRetryAfter_ = retryAfter;
  backupState_.clear();
  if (std::shared_ptr<KandroClient> c = client()) {
    backupState_ = QString::fromStdString(c->e2eeBackupState().value_or(std::string()));
  }
  emit backupChanged();
}

void E2EEStatus::noteAccountKeyCreated() { emit accountKeyCreated(); }

void E2EEStatus::noteWaitingMessage(const E2EEWaitingMessage& message) {
  emit messageWaiting(message);
}

void E2EEStatus::noteMessageLost(const QString& messageId) { emit messageLost(messageId); }

void E2EEStatus::noteSendFailed(const QString& messageId, const QString& reason) {
  emit sendFailed(messageId, reason);
}

void E2EEStatus::noteVerification(const QString& document) { emit verificationEvent(document); }

void E2EEStatus::noteSealedMediaSent(const QString& document) { emit sealedMediaSent(document); }

}  // namespace kandro::app

#include "app/account/recovery/backup_status.h"

#include <QQmlEngine>

#include "app/account/recovery/backup_event_text.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/kandro_client.h"

namespace kandro::account {
BackupStatus::BackupStatus(QObject* parent) : QObject(parent) {}

void BackupStatus::setE2EEStatus(app::E2EEStatus* s) {
  if (s == status_) return;
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  status_ = s;
  if (s != nullptr) {
    connections_ = {
        connect(s, &app::E2EEStatus::stateChanged, this, &BackupStatus::stateChanged),
        connect(s, &app::E2EEStatus::backupStateChanged, this, &BackupStatus::backupStateChanged),
        connect(s, &app::E2EEStatus::backupChanged, this, &BackupStatus::backupChanged),
        connect(s, &app::E2EEStatus::clientChanged, this, &BackupStatus::clientChanged)};
  }
  emit stateChanged();
  emit backupStateChanged();
  emit backupChanged();
  emit clientChanged();
}

void BackupStatus::classBegin() {
  if (status_ == nullptr) setE2EEStatus(app::providedByEngine<app::E2EEStatus>(qmlEngine(this)));
}

QString BackupStatus::state() const { return status().state(); }
QString BackupStatus::backupState() const { return status().backupState(); }
bool BackupStatus::hasBackupEvent() const { return status().backupEvent().has_value(); }
QString BackupStatus::backupEvent() const { return status().backupEventText(); }

QString BackupStatus::backupMessage() const {
  return backupEventText(status().backupEvent(), status().backupRetryAfter()).value_or(QString());
}

QString BackupStatus::accountName() const {
  const auto client = status().client();
  return client ? client->cfg().userId : QString();
}

void BackupStatus::refreshBackupState() { status().refreshBackupState(); }
void BackupStatus::setBackupOn(bool on) { status().setBackupOn(on); }

bool BackupStatus::restoreBackup(const QString& phrase) {
  return status().restoreBackup(phrase.trimmed());
}

bool BackupStatus::useCodeword(const QString& phrase) {
  return status().useCodeword(phrase.trimmed());
}

}  // namespace kandro::account

#include "app/account/recovery/backup_status.h"

#include "app/account/recovery/backup_event_text.h"
#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"

namespace kandro::account {
namespace {

app::E2EEStatus& shared() { return app::E2EEStatus::shared(); }

}  // namespace

BackupStatus::BackupStatus(QObject* parent) : QObject(parent) {
  app::E2EEStatus& s = shared();
  connect(&s, &app::E2EEStatus::stateChanged, this, &BackupStatus::stateChanged);
  connect(&s, &app::E2EEStatus::backupStateChanged, this, &BackupStatus::backupStateChanged);
  connect(&s, &app::E2EEStatus::backupChanged, this, &BackupStatus::backupChanged);
  connect(&s, &app::E2EEStatus::clientChanged, this, &BackupStatus::clientChanged);
}

QString BackupStatus::state() const { return shared().state(); }
QString BackupStatus::backupState() const { return shared().backupState(); }
bool BackupStatus::hasBackupEvent() const { return shared().backupEvent().has_value(); }
QString BackupStatus::backupEvent() const { return shared().backupEventText(); }

QString BackupStatus::backupMessage() const {
  return backupEventText(shared().backupEvent(), shared().backupRetryAfter()).value_or(QString());
}

QString BackupStatus::accountName() const {
  const auto client = shared().client();
  return client ? client->cfg().userId : QString();
}

void BackupStatus::refreshBackupState() { shared().refreshBackupState(); }
void BackupStatus::setBackupOn(bool on) { shared().setBackupOn(on); }

bool BackupStatus::restoreBackup(const QString& phrase) {
  return shared().restoreBackup(phrase.trimmed());
}

bool BackupStatus::useCodeword(const QString& phrase) {
  return shared().useCodeword(phrase.trimmed());
}

}  // namespace kandro::account

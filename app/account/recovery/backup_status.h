// `BackupStatus`: what the recovery-phrase screens and the chat backup
// section see of the shared encryption status (E2EEStatus): this device's
// key state, the backup's state, the last backup event with its message,
// and the operations those screens ask for. Phrases and passwords pass
// through as arguments and are kept nowhere here.
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include <cstdint>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include "app/client/e2ee_status.h"

namespace kandro::account {

class BackupStatus : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString backupState READ backupState NOTIFY backupStateChanged)
  Q_PROPERTY(bool hasBackupEvent READ hasBackupEvent NOTIFY backupChanged)
  Q_PROPERTY(QString backupEvent READ backupEvent NOTIFY backupChanged)
  // The red message for the last event; "" when it needs none.
  Q_PROPERTY(QString backupMessage READ backupMessage NOTIFY backupChanged)
  // The account of the signed-in client; "" without one.
  Q_PROPERTY(QString accountName READ accountName NOTIFY clientChanged)

 public:
  explicit BackupStatus(QObject* parent = nullptr);
  // The encryption status it reads and acts through (none: it answers as
  // without encryption); it must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status that engine
  // was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  QString state() const;
  QString backupState() const;
  bool hasBackupEvent() const;
  QString backupEvent() const;
  QString backupMessage() const;
  QString accountName() const;

  Q_INVOKABLE void refreshBackupState();
  Q_INVOKABLE void setBackupOn(bool on);
  // Each trims the phrase at both ends (the spacing inside is kept) and
  // answers whether the SDK took the request.
  Q_INVOKABLE bool restoreBackup(const QString& phrase);
  Q_INVOKABLE bool useCodeword(const QString& phrase);

 signals:
  void stateChanged();
  void backupStateChanged();
  void backupChanged();
  void clientChanged();

 private:
  // The given status, else one that stays empty and has no client.
  app::E2EEStatus& status() const { return status_ != nullptr ? *status_ : unset_; }

  app::E2EEStatus* status_ = nullptr;
  mutable app::E2EEStatus unset_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace kandro::account

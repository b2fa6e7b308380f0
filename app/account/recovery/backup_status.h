// `BackupStatus`: what the recovery-phrase screens and the chat backup
// section see of the shared encryption status (E2EEStatus): this device's
// key state, the backup's state, the last backup event with its message,
// and the operations those screens ask for. Phrases and passwords pass
// through as arguments and are kept nowhere here.
//
// Also the protect-your-chats offer rule: due while the keys are ready, the
// backup is "none" and the last offer (user default "protectChatsOfferedAt",
// seconds since 1970) is more than a week old.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::account {

// The offer rule on its inputs: times in seconds since 1970.
bool protectChatsOfferDue(const QString& state, const QString& backupState, double offeredAt,
                          double now);

class BackupStatus : public QObject {
  Q_OBJECT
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
  static constexpr const char* kProtectChatsOfferedAtKey = "protectChatsOfferedAt";
  static constexpr double kProtectChatsInterval = 604800;  // seconds: a week

  explicit BackupStatus(QObject* parent = nullptr);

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

  // Whether the protect-your-chats offer is due now.
  Q_INVOKABLE bool shouldOfferProtectChats() const;
  // Records that the offer is being made now.
  Q_INVOKABLE void noteProtectChatsOffered() const;

 signals:
  void stateChanged();
  void backupStateChanged();
  void backupChanged();
  void clientChanged();
};

}  // namespace kandro::account

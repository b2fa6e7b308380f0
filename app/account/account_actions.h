// The account sheets' rules and the one notification they post: whether the
// typed id confirms the deletion, and the hand-over to recovery by e-mail
// for a user without the recovery phrase.
//
// Thread safety: main thread (the notification is posted there).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::account {

class AccountActions : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  using QObject::QObject;

  // True when `typed`, trimmed of spaces and tabs and lower-cased, is
  // `selfId` exactly; never for an empty `selfId`.
  static bool canConfirmDeletion(const QString& typed, const QString& selfId);
  Q_INVOKABLE bool deletionConfirmed(const QString& typed, const QString& selfId) const {
    return canConfirmDeletion(typed, selfId);
  }
  // Asks the recovery flow to start at its e-mail step.
  Q_INVOKABLE void requestRecoveryByEmail() const;
};

}  // namespace kandro::account

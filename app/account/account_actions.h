// The account sheets' rules and the one notification they post: whether the
// typed id confirms the deletion, and the hand-over to recovery by e-mail
// for a user without the recovery phrase, posted on the bus it is made with
// or else the bus of the QML engine that made it (none: nowhere).
//
// Thread safety: main thread (the notification is posted there).
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/client/followed_notices.h"

namespace kandro::account {

class AccountActions : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT

 public:
  explicit AccountActions(QObject* parent = nullptr) : QObject(parent) {}
  // `notices` must outlive the actions.
  explicit AccountActions(app::AppNotifications& notices, QObject* parent = nullptr)
      : QObject(parent) {
    notices_.follow(&notices);
  }

  void classBegin() override { notices_.followEngineOf(this); }
  void componentComplete() override {}

  // True when `typed`, trimmed of spaces and tabs and lower-cased, is
  // `selfId` exactly; never for an empty `selfId`.
  static bool canConfirmDeletion(const QString& typed, const QString& selfId);
  Q_INVOKABLE bool deletionConfirmed(const QString& typed, const QString& selfId) const {
    return canConfirmDeletion(typed, selfId);
  }
  // Asks the recovery flow to start at its e-mail step.
  Q_INVOKABLE void requestRecoveryByEmail() const;

 private:
  app::FollowedNotices notices_;
};

}  // namespace kandro::account

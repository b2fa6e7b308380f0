// `RecoverySessionHold`: tells the session while an account recovery
// is about to replace its session, so that a failed silent reconnect in the
// meantime neither opens the sign-in panel nor raises the session-ended
// alert. The hold is on while the recovery sheet is shown and its view model
// holds the session; when it ends without any session (not connected, not
// connecting, no stored session in use), the sign-in panel is asked for once.
//
// It also answers the app's "recovery by e-mail" request: the view model is
// reset to the e-mail step with the own user id, and `openRequested` asks
// the owner to show the sheet. The request comes from the bus it is made
// with; one the QML engine makes hears the bus that engine was given
// (app/client/engine_services.h), if any.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "app/account/chat_surface.h"
#include "app/account/recovery/recovery_view_model.h"
#include "app/client/followed_notices.h"

namespace kandro::account {

class RecoverySessionHold : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The type in full: the QML type description names it as written here.
  Q_PROPERTY(kandro::account::RecoveryViewModel* recoveryVM READ recoveryVM WRITE setRecoveryVM
                 NOTIFY recoveryVMChanged)
  Q_PROPERTY(
      kandro::account::ChatSurface* session READ session WRITE setSession NOTIFY sessionChanged)
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
  Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)

 public:
  explicit RecoverySessionHold(QObject* parent = nullptr);
  // `notices` must outlive the hold.
  explicit RecoverySessionHold(app::AppNotifications& notices, QObject* parent = nullptr);

  RecoveryViewModel* recoveryVM() const { return recoveryVM_; }
  void setRecoveryVM(RecoveryViewModel* vm);
  ChatSurface* session() const { return session_; }
  void setSession(ChatSurface* session);
  bool shown() const { return shown_; }
  void setShown(bool v);
  bool holding() const { return held_.value_or(false); }

  // The "recovery by e-mail" request (also reached through the app's
  // notification bus).
  Q_INVOKABLE void requestRecoveryByEmail();

  void classBegin() override;
  void componentComplete() override {}

 signals:
  void recoveryVMChanged();
  void sessionChanged();
  void shownChanged();
  void holdingChanged();
  void openRequested();

 private:
  void update();

  QPointer<RecoveryViewModel> recoveryVM_;
  QPointer<ChatSurface> session_;
  bool shown_ = false;
  // None until the first value was applied.
  std::optional<bool> held_;
  app::FollowedNotices notices_{[this](app::AppNotifications& bus) {
    connect(&bus, &app::AppNotifications::recoveryByEmailRequested, this,
            &RecoverySessionHold::requestRecoveryByEmail);
  }};
};

}  // namespace kandro::account

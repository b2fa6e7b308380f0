#include "app/account/connection_alerts_model.h"

#include <QQmlEngine>

#include "app/account/connection_settings.h"
#include "app/client/app_notifications.h"
#include "app/client/app_paths.h"
#include "app/client/engine_services.h"

namespace kandro::account {

ConnectionAlertsModel::ConnectionAlertsModel(QObject* parent) : QObject(parent) {}

ConnectionAlertsModel::ConnectionAlertsModel(app::AppNotifications& notices, QObject* parent)
    : QObject(parent) {
  follow(&notices);
}

void ConnectionAlertsModel::classBegin() {
  if (!following_) follow(app::providedByEngine<app::AppNotifications>(qmlEngine(this)));
}

void ConnectionAlertsModel::follow(app::AppNotifications* notices) {
  if (notices == nullptr) return;
  following_ = true;
  connect(notices, &app::AppNotifications::accountNotice, this,
          &ConnectionAlertsModel::noticePosted);
}

void ConnectionAlertsModel::setChatVM(ChatSurface* vm) {
  if (chatVM_ == vm) {
    return;
  }
  chatVM_ = vm;
  emit chatVMChanged();
}

void ConnectionAlertsModel::tryAgain() {
  if (chatVM_) {
    chatVM_->resumeStoredSession(true);
  }
}

void ConnectionAlertsModel::connectInStandardMode() {
  if (!chatVM_) {
    return;
  }
  {
    const auto settings = app::openUserSettings();
    ECHSettingsStore(*settings).setECHConfig(QString(), chatVM_->selfId());
  }
  chatVM_->resumeStoredSession(true);
}

void ConnectionAlertsModel::noticePosted(const QString& text) {
  if (!chatVM_) {
    return;
  }
  // A notice without a text (a null string) closes the alert.
  if (text.isNull()) {
    chatVM_->clearAccountNotice();
  } else {
    chatVM_->setAccountNotice(text);
  }
}

}  // namespace kandro::account

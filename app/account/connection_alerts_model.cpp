#include "app/account/connection_alerts_model.h"

#include "app/account/connection_settings.h"
#include "app/platform/app_paths.h"

namespace kandro::account {

ConnectionAlertsModel::ConnectionAlertsModel(QObject* parent) : QObject(parent) {}

ConnectionAlertsModel::ConnectionAlertsModel(app::AppNotifications& notices, QObject* parent)
    : QObject(parent) {
  notices_.follow(&notices);
}

void ConnectionAlertsModel::classBegin() { notices_.followEngineOf(this); }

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
    chatVM_->alerts()->clearAccountNotice();
  } else {
    chatVM_->alerts()->setAccountNotice(text);
  }
}

}  // namespace kandro::account

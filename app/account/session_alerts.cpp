#include "app/account/session_alerts.h"

#include <QDateTime>

#include "app/chat/activity_log.h"
#include "app/client/ech_settings_store.h"
#include "app/platform/app_paths.h"
#include "app/texts/localized.h"

namespace kandro::account {

namespace {

void assign(bool& field, bool value, SessionAlerts* alerts, void (SessionAlerts::*signal)()) {
  if (field == value) return;
  field = value;
  emit(alerts->*signal)();
}

}  // namespace

void SessionAlerts::setOpenConnectRequested(bool v) {
  assign(openConnectRequested_, v, this, &SessionAlerts::openConnectRequestedChanged);
}
void SessionAlerts::setSessionEndedAlert(bool v) {
  assign(sessionEndedAlert_, v, this, &SessionAlerts::sessionEndedAlertChanged);
}
void SessionAlerts::setEchCertificateAlert(bool v) {
  assign(echCertificateAlert_, v, this, &SessionAlerts::echCertificateAlertChanged);
}
void SessionAlerts::setAccountNotice(const QString& v) {
  if (accountNotice_ == v && accountNotice_.isNull() == v.isNull()) return;
  accountNotice_ = v;
  emit accountNoticeChanged();
}

void SessionAlerts::noteEchBlocked(const QString& userId) {
  chat::logActivity("the network blocks ECH: connected in standard mode");
  if (app::ECHSettingsStore(*app::openUserSettings())
          .shouldShowECHBlockedNotice(userId, QDateTime::currentDateTime())) {
    setAccountNotice(chat::localized(
        "This network does not allow the extended connection privacy. Connected in standard "
        "mode."));
  }
}

}  // namespace kandro::account

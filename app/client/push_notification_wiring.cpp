#include "app/client/push_notification_wiring.h"

#include "app/client/app_notifications.h"
#include "app/platform/push_notification_service.h"

namespace kandro::app {

void connectPushNotifications(PushNotificationService& service, AppNotifications& notices) {
  QObject::connect(&notices, &AppNotifications::userDidLogout, &service,
                   &PushNotificationService::handleLogout);
}

}  // namespace kandro::app

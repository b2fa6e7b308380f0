#include "app/client/push_notification_service.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "app/client/app_notifications.h"
#include "app/client/app_paths.h"
#include "app/client/badge_count.h"
#include "app/client/push_authorization.h"

namespace kandro::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

PushNotificationService::PushNotificationService(QDBusConnection bus, AppNotifications& notices,
                                                 QObject* parent)
    : QObject(parent), bus_(std::move(bus)), notices_(notices) {
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint)));
  connect(&notices_, &AppNotifications::userDidLogout, this,
          &PushNotificationService::handleLogout);
}

void PushNotificationService::log(const QString& text) {
  pushLog(text);
  if (logHandler) logHandler(QStringLiteral("[Push] ") + text);
}

void PushNotificationService::notifyIncoming(const QString& title, const QString& body,
                                             const QString& roomId, const QString& senderId) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
  call << QStringLiteral("Kandro") << uint(0) << QStringLiteral("org.kandro.Kandro") << title
       << body << actions
       << QVariantMap{{QStringLiteral("category"), QStringLiteral("im.received")}} << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, payload = Payload{roomId, senderId}](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
              log(QStringLiteral("notification failed: ") + reply.error().message());
              return;
            }
            posted_[reply.value()] = payload;
          });
}

void PushNotificationService::onActionInvoked(uint id, const QString& action) {
  const auto it = posted_.find(id);
  if (it == posted_.end()) return;
  const Payload payload = it->second;
  posted_.erase(it);
  log(QStringLiteral("tapped notification: category im.received"));
  const QString chatId = !payload.roomId.isEmpty() ? payload.roomId : payload.senderId;
  if (chatId.isEmpty() || action != QLatin1String("default")) return;
  openTappedChat(chatId);
}

void PushNotificationService::onNotificationClosed(uint id, uint) { posted_.erase(id); }

void PushNotificationService::openTappedChat(const QString& chatId) {
  tappedChat_ = chatId;
  // Clicks arrive on the main thread, where the app's notifications are
  // emitted directly.
  emit notices_.openTappedChat();
}

std::optional<QString> PushNotificationService::takeTappedChat() {
  return std::exchange(tappedChat_, std::nullopt);
}

void PushNotificationService::setBadgeCount(int n) { app::setBadgeCount(n); }

void PushNotificationService::handleLogout() {
  log(QStringLiteral("user logged out — clearing local device token"));
  openUserSettings()->remove(QStringLiteral("kandro_apns_device_token_hex"));
  setBadgeCount(0);
}

}  // namespace kandro::app

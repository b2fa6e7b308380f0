#include "app/platform/push_notification_service.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "app/platform/app_paths.h"
#include "app/platform/badge_count.h"
#include "app/platform/push_authorization.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The desktop's urgency hint: 2 ("critical") stays until answered.
constexpr unsigned char kCriticalUrgency = 2;

}  // namespace

PushNotificationService::PushNotificationService(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint)));
  askCapabilities();
}

void PushNotificationService::log(const QString& text) {
  pushLog(text);
  if (logHandler) logHandler(QStringLiteral("[Push] ") + text);
}

void PushNotificationService::askCapabilities() {
  const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                           QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QStringList> reply = *w;
    if (reply.isError()) return;
    capabilities_ = reply.value();
    emit capabilitiesKnown();
  });
}

void PushNotificationService::notify(const DesktopNotice& notice) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QStringList actions{kDefaultAction, QStringLiteral("Open")};
  for (const auto& [key, label] : notice.actions) actions << key << label;
  QVariantMap hints{{QStringLiteral("category"), notice.category}};
  if (notice.urgent) {
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCriticalUrgency));
  }
  // A server that reads markup in bodies would take a peer's "<" for a tag.
  const QString body = capabilities_.contains(QStringLiteral("body-markup"))
                           ? notice.body.toHtmlEscaped()
                           : notice.body;
  call << QStringLiteral("Kandro") << uint(0) << QStringLiteral("org.kandro.Kandro") << notice.title
       << body << actions << hints << int(-1);
  ++inFlight_[notice.tag];
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  const Payload payload{notice.roomId, notice.senderId, notice.category, notice.tag};
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, payload](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (--inFlight_[payload.tag] == 0) inFlight_.erase(payload.tag);
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
              log(QStringLiteral("notification failed: ") + reply.error().message());
              return;
            }
            if (auto closing = closing_.find(payload.tag); closing != closing_.end()) {
              if (--closing->second == 0) closing_.erase(closing);
              bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("CloseNotification"))
                             << reply.value());
              return;
            }
            posted_[reply.value()] = payload;
          });
}

void PushNotificationService::notifyIncoming(const QString& title, const QString& body,
                                             const QString& roomId, const QString& senderId) {
  DesktopNotice notice;
  notice.title = title;
  notice.body = body;
  notice.roomId = roomId;
  notice.senderId = senderId;
  notify(notice);
}

void PushNotificationService::close(const QString& tag) {
  if (tag.isEmpty()) return;
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (it->second.tag != tag) {
      ++it;
      continue;
    }
    bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                  QStringLiteral("CloseNotification"))
                   << it->first);
    it = posted_.erase(it);
  }
  if (auto sent = inFlight_.find(tag); sent != inFlight_.end()) closing_[tag] = sent->second;
}

void PushNotificationService::onActionInvoked(uint id, const QString& action) {
  const auto it = posted_.find(id);
  if (it == posted_.end()) return;
  const Payload payload = it->second;
  posted_.erase(it);
  log(QStringLiteral("tapped notification: category ") +
      (payload.category.isEmpty() ? QStringLiteral("none") : payload.category));
  if (action != kDefaultAction) {
    if (!payload.tag.isEmpty()) emit actionInvoked(payload.tag, action);
    return;
  }
  const QString chatId = !payload.roomId.isEmpty() ? payload.roomId : payload.senderId;
  if (chatId.isEmpty()) return;
  openTappedChat(chatId);
}

void PushNotificationService::onNotificationClosed(uint id, uint) { posted_.erase(id); }

void PushNotificationService::openTappedChat(const QString& chatId) {
  tappedChat_ = chatId;
  emit chatTapped();
}

std::optional<QString> PushNotificationService::takeTappedChat() {
  return std::exchange(tappedChat_, std::nullopt);
}

void PushNotificationService::setBadgeCount(int n) { app::setBadgeCount(n); }

void PushNotificationService::handleLogout() {
  log(QStringLiteral("user logged out — clearing local device token"));
  openUserSettings()->remove(stored::kPushDeviceToken.name());
  setBadgeCount(0);
}

}  // namespace kandro::app

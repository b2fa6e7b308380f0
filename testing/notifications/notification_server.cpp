#include "testing/notifications/notification_server.h"

#include <cstdio>

namespace kandro::testing {

NotificationServer::NotificationServer()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("kandro-test-notifications"))) {
  ok_ = bus_.isConnected() &&
        bus_.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), this,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals) &&
        bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

NotificationServer::~NotificationServer() {
  QDBusConnection::disconnectFromBus(QStringLiteral("kandro-test-notifications"));
}

uint NotificationServer::Notify(const QString&, uint, const QString&, const QString& summary,
                                const QString& body, const QStringList& actions,
                                const QVariantMap& hints, int) {
  notifications_.push_back({nextId_, summary, body, actions, hints});
  std::fprintf(stderr, "notify %u %s: %s\n", nextId_, qPrintable(summary), qPrintable(body));
  emit notified(nextId_);
  return nextId_++;
}

void NotificationServer::CloseNotification(uint id) {
  closed_.push_back(id);
  emit closedByApp(id);
  emit NotificationClosed(id, 3);
}

QStringList NotificationServer::GetCapabilities() { return capabilities_; }

void NotificationServer::invoke(uint id, const QString& action) {
  emit ActionInvoked(id, action);
  emit NotificationClosed(id, 2);
}

void NotificationServer::dismiss(uint id) { emit NotificationClosed(id, 2); }

}  // namespace kandro::testing

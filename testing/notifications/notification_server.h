// A stand-in for the desktop's notification server, for tests on a private
// session bus (dbus-run-session): owns "org.freedesktop.Notifications",
// records every Notify and lets the test click or dismiss a notification.
//
// Thread safety: main thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace kandro::testing {

class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notification {
    uint id;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
  };

  // Registers on its own connection to the session bus; `ok()` tells.
  NotificationServer();
  ~NotificationServer() override;
  bool ok() const { return ok_; }
  const std::vector<Notification>& notifications() const { return notifications_; }
  // The ids the app took back with CloseNotification, in order.
  const std::vector<uint>& closed() const { return closed_; }
  // What GetCapabilities answers; "actions" and "body" unless set.
  void setCapabilities(QStringList capabilities) { capabilities_ = std::move(capabilities); }

  void invoke(uint id, const QString& action);
  void dismiss(uint id);

 public slots:
  Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& icon,
                           const QString& summary, const QString& body, const QStringList& actions,
                           const QVariantMap& hints, int timeout);
  Q_SCRIPTABLE void CloseNotification(uint id);
  Q_SCRIPTABLE QStringList GetCapabilities();

 signals:
  Q_SCRIPTABLE void ActionInvoked(uint id, const QString& action);
  Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
  // Not on the bus: a Notify was recorded, a CloseNotification answered.
  void notified(uint id);
  void closedByApp(uint id);

 private:
  QDBusConnection bus_;
  bool ok_ = false;
  uint nextId_ = 1;
  std::vector<Notification> notifications_;
  std::vector<uint> closed_;
  QStringList capabilities_{QStringLiteral("actions"), QStringLiteral("body")};
};

}  // namespace kandro::testing

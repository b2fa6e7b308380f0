// The app's desktop notifications: posts "org.freedesktop.Notifications"
// Notify for an incoming message while the window is not active, and opens
// the message's chat when the user clicks the notification. It also sets
// the badge and clears the stored device token at logout. There are no
// remote pushes on this desktop: permission counts as granted.
//
// Each posted notification keeps its chat ids ("room_id", "sender_id") under
// the id the server gave it, until it is clicked or closed.
//
// The app's start builds the process's one on the session bus (every
// service on the bus would take the clicks of all the process's
// notifications) and the app's notifications, where it hears the logout and
// announces a clicked chat, and passes it on.
//
// Thread safety: main thread only; the bus replies and signals arrive there.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kandro::app {

class AppNotifications;

class PushNotificationService : public QObject {
  Q_OBJECT

 public:
  // `notices` must outlive the service.
  PushNotificationService(QDBusConnection bus, AppNotifications& notices,
                          QObject* parent = nullptr);

  // Receives every log line in addition to standard output.
  std::function<void(const QString&)> logHandler;

  // Posts a notification titled `title` (the sender's name) with `body`.
  void notifyIncoming(const QString& title, const QString& body, const QString& roomId,
                      const QString& senderId);
  // The chat of the last clicked notification, taken once by the root view.
  std::optional<QString> takeTappedChat();
  std::optional<QString> tappedChat() const { return tappedChat_; }
  // True while a posted notification `id` is kept (known from the server's
  // reply, not yet clicked or closed).
  bool isShown(uint id) const { return posted_.count(id) > 0; }

  // Writes the shared badge store (never below 0).
  void setBadgeCount(int n);
  void handleLogout();

 private slots:
  void onActionInvoked(uint id, const QString& action);
  void onNotificationClosed(uint id, uint reason);

 private:
  struct Payload {
    QString roomId;
    QString senderId;
  };
  void log(const QString& text);
  void openTappedChat(const QString& chatId);

  QDBusConnection bus_;
  AppNotifications& notices_;
  std::map<uint, Payload> posted_;
  std::optional<QString> tappedChat_;
};

}  // namespace kandro::app

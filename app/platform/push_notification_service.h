// The app's desktop notifications: posts "org.freedesktop.Notifications"
// Notify for what asks for the person's attention while the window is not
// active (messages, calls), opens the chat a notification names when the
// user clicks it, and hands its other actions (a call's answer and decline)
// to whoever posted it. It also sets the badge and clears the stored device
// token at logout. There are no remote pushes on this desktop: permission
// counts as granted.
//
// Each posted notification keeps its chat ids ("room_id", "sender_id"), its
// category and its tag under the id the server gave it, until it is clicked
// or closed. The bodies are plain text: where the server reads markup in
// them (its "body-markup" capability), they are escaped.
//
// The app's start builds the process's one on the session bus (every
// service on the bus would take the clicks of all the process's
// notifications), joins it to the app's notifications (their logout runs
// `handleLogout`) and passes it on; the root follows `chatTapped`. It knows
// nothing of the app's notifications itself.
//
// Thread safety: main thread only; the bus replies and signals arrive there.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kandro::app {

// One desktop notification.
struct DesktopNotice {
  // The summary line (who or which chat) and the plain-text body.
  QString title;
  QString body;
  // What a click opens: the room when set, else the sender's chat.
  QString roomId;
  QString senderId;
  // The desktop's category hint ("im.received", "call.incoming", …).
  QString category = QStringLiteral("im.received");
  // Buttons besides the click on the notification itself: (key, label).
  std::vector<std::pair<QString, QString>> actions;
  // Names the notification for `close` and for its actions; may be empty.
  QString tag;
  // Stays until answered (a ringing call).
  bool urgent = false;
};

class PushNotificationService : public QObject {
  Q_OBJECT

 public:
  explicit PushNotificationService(QDBusConnection bus, QObject* parent = nullptr);

  // Receives every log line in addition to standard output.
  std::function<void(const QString&)> logHandler;

  void notify(const DesktopNotice& notice);
  // A message notification: titled `title` (the chat), with `body`.
  void notifyIncoming(const QString& title, const QString& body, const QString& roomId,
                      const QString& senderId);
  // Takes back the notifications posted with `tag`, also one whose id the
  // server has not given yet.
  void close(const QString& tag);
  // The chat of the last clicked notification, taken once by the root view.
  std::optional<QString> takeTappedChat();
  std::optional<QString> tappedChat() const { return tappedChat_; }
  // True while a posted notification `id` is kept (known from the server's
  // reply, not yet clicked or closed).
  bool isShown(uint id) const { return posted_.count(id) > 0; }
  // The server's capabilities, once it answered; empty before.
  const QStringList& capabilities() const { return capabilities_; }

  // Writes the shared badge store (never below 0).
  void setBadgeCount(int n);
  void handleLogout();

 signals:
  // The user chose `action` (not the click on the notification itself) on
  // the notification posted with `tag`.
  void actionInvoked(const QString& tag, const QString& action);
  // The server answered which capabilities it has.
  void capabilitiesKnown();
  // A click on a notification named a chat: `takeTappedChat` has it.
  void chatTapped();

 private slots:
  void onActionInvoked(uint id, const QString& action);
  void onNotificationClosed(uint id, uint reason);

 private:
  struct Payload {
    QString roomId;
    QString senderId;
    QString category;
    QString tag;
  };
  void log(const QString& text);
  void openTappedChat(const QString& chatId);
  void askCapabilities();

  QDBusConnection bus_;
  std::map<uint, Payload> posted_;
  // Tags closed while one of their notifications was still on its way.
  std::map<QString, int> closing_;
  // Notifications sent whose id has not come back yet, by tag.
  std::map<QString, int> inFlight_;
  QStringList capabilities_;
  std::optional<QString> tappedChat_;
};

}  // namespace kandro::app

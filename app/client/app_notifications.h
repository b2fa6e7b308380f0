// The app's in-process notifications: a fixed vocabulary, each a typed signal
// of one bus object that lives on the main thread. The bus carries what many
// parts of the app post or hear: where to go (a chat to show, a chat whose
// screens leave it, the about screen, the media viewer) and how the process
// stands (the client made, connected, disconnected or reconnecting, the
// logout, an account notice, the tokens of links
// the desktop opened, a recovery by mail asked for), and the media a player
// played or finished.
//
// What a chat's stored data changed is told by the store's announcements
// (app/store/store_changes.h), never here; what one object has to tell
// another goes by a direct connection (a signal of the sender's own type)
// made where both are built (app/entry/app_services.cpp, app_entry.cpp).
//
// Every notification carries the values its information keys name, as signal
// arguments in that order; "showChat" carries the chat's id (the models look
// the chat up in the store). Posts from other threads go through `post`, which
// runs the emit on the bus's thread (the main thread), so observers always run
// there.
//
// The process's bus is `instance()`: the app's start (app/entry) hands it to
// the objects that post on it or observe it, through their constructors and
// deps or the QML engine (engine_services.h). Tests make buses of their own.
//
// Thread safety: `instance()`, `post()` and `postToProcess()` may be called
// from any thread; emitting directly and connecting happen on the bus's
// thread.
#pragma once

#include <array>
#include <functional>

#include <QObject>
#include <QString>

namespace kandro::app {

// The raw names, equal to the signal names of AppNotifications.
inline constexpr std::array<const char*, 16> kNotificationNames = {
    "showChat",
    "mediaPlayed",
    "mediaFinished",
    "chatDeleted",
    "kandroClientCreated",
    "kandroClientConnected",
    "kandroClientDisconnected",
    "kandroClientConnectionLost",
    "userDidLogout",
    "accountNotice",
    "registrationConfirmationTokenReceived",
    "emailChangeConfirmationTokenReceived",
    "recoveryRedeemTokenReceived",
    "recoveryByEmailRequested",
    "showAbout",
    "showMediaViewer",
};

// The "reason" that userDidLogout carries.
inline constexpr const char* kUserLogoutReason = "user_logout";

class AppNotifications : public QObject {
  Q_OBJECT

 public:
  // A bus of its own, on the calling thread; the app's is `instance()`.
  explicit AppNotifications(QObject* parent = nullptr) : QObject(parent) {}

  // The process's bus, created on first use and owned by the main thread.
  static AppNotifications& instance();

  // Runs `emitter` with this bus on its thread: at once when called there,
  // else queued in posting order.
  void post(std::function<void(AppNotifications&)> emitter);
  // post() on the process's bus, for code that no bus is handed to.
  static void postToProcess(std::function<void(AppNotifications&)> emitter);

 signals:
  void showChat(const QString& chatId);
  void mediaPlayed(const QString& fileId);
  void mediaFinished(const QString& fileId);
  void chatDeleted(const QString& chatId);
  void kandroClientCreated();
  void kandroClientConnected();
  void kandroClientDisconnected();
  // The client's connection was lost and it is reconnecting by itself;
  // kandroClientConnected follows once the session is back.
  void kandroClientConnectionLost();
  void userDidLogout(const QString& reason);
  void accountNotice(const QString& text);
  void registrationConfirmationTokenReceived(const QString& token);
  void emailChangeConfirmationTokenReceived(const QString& token);
  void recoveryRedeemTokenReceived(const QString& token);
  void recoveryByEmailRequested();
  void showAbout();
  // `isVideo`: the media kind is "video"; `loops`: the media kind is "gif".
  void showMediaViewer(const QString& path, bool isVideo, bool loops);
};

}  // namespace kandro::app

// `SessionView`: the signed-in session as the chat reads it — the one
// client, the own id, whether it is connected, the debug mode, and the
// connect error line where the chat's own failures show too. The session
// implements it; the chat view model and the models around it see no more of
// the session than this.
//
// Threads: main thread only, as the session itself.
#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "app/chat/chat_client.h"

namespace kandro::chat {

class SessionHooks;

class SessionView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
  Q_PROPERTY(QString selfId READ selfId NOTIFY selfIdChanged)
  Q_PROPERTY(bool debugMode READ debugMode NOTIFY debugModeChanged)
  Q_PROPERTY(QString connectError READ connectError NOTIFY connectErrorChanged)

 public:
  using QObject::QObject;

  // Null while no session is up.
  virtual const std::shared_ptr<ChatClient>& client() const = 0;
  // A null QString stands for "none".
  virtual const QString& selfId() const = 0;
  virtual bool connected() const = 0;
  // The service ended the session (signed out from another device, a new
  // password, an administrator): nothing written can go out until the user
  // signs in again. Its changes come with connectedChanged.
  virtual bool sessionEnded() const { return false; }
  virtual bool debugMode() const = 0;
  virtual const QString& connectError() const = 0;
  virtual void setConnectError(const QString& text) = 0;
  // The chat that the session serves gives it its hooks here, and takes
  // them back (null) before it goes.
  virtual void setHooks(SessionHooks* chat) = 0;

 signals:
  void connectedChanged();
  void selfIdChanged();
  void debugModeChanged();
  void connectErrorChanged();
};

}  // namespace kandro::chat

// The part of the session that the sign-in screens and the root window
// work with: the published connection state, the session operations, and
// two parts of their own: where the session dials (`address`) and the alerts
// and notices it raises (`alerts`). `SessionViewModel` derives from this
// class and runs the operations; the screens bind to the properties.
//
// The writable state (own id, connect error, debug mode) lives here by
// default, so that the stand-ins of the tests publish it the same way: each
// setter emits its change signal only when the value changes.
// `connectError` is "no value" when `hasConnectError` is false. The
// connection's progress is read from the implementation. `SessionViewModel`
// overrides the readers and the writable properties with its session's
// state, relays the session's change signals, and hands out its session's
// parts.
//
// The operations that clash with QObject's own names are spelled
// `connectWithPassword` (the panel's sign-in with user name and password) and
// `disconnectFromServer`. The password is never a property: the panel's field
// holds it and hands it to the sign-in call.
//
// Thread safety: main thread only, like every view model.
#pragma once

#include <functional>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/account/server_address.h"
#include "app/account/session_alerts.h"

Q_MOC_INCLUDE("app/account/credential_changes.h")
Q_MOC_INCLUDE("app/account/session_view_model.h")

namespace kandro::app {
class KandroClient;
}

namespace kandro::account {

class CredentialChanges;
class SessionViewModel;

class ChatSurface : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the chat view model is made by the app")
  Q_PROPERTY(QString selfId READ selfId WRITE setSelfId NOTIFY selfIdChanged)
  Q_PROPERTY(QString connectError READ connectError NOTIFY connectErrorChanged)
  Q_PROPERTY(bool hasConnectError READ hasConnectError NOTIFY connectErrorChanged)
  // What the failed dial itself said, for a "Details" disclosure; empty when
  // the error has none.
  Q_PROPERTY(QString connectErrorDetails READ connectErrorDetails NOTIFY connectErrorChanged)
  Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
  Q_PROPERTY(bool isDisconnecting READ isDisconnecting NOTIFY isDisconnectingChanged)
  Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
  Q_PROPERTY(bool usingStoredSession READ usingStoredSession NOTIFY usingStoredSessionChanged)
  Q_PROPERTY(bool hasEverConnected READ hasEverConnected NOTIFY hasEverConnectedChanged)
  Q_PROPERTY(QString e2eeState READ e2eeState NOTIFY e2eeStateChanged)
  // The SDK's debug lines in the activity log; kept in the settings.
  Q_PROPERTY(bool debugMode READ debugMode WRITE setDebugMode NOTIFY debugModeChanged)
  // The address, transport and TLS choice the session dials with.
  Q_PROPERTY(kandro::account::ServerAddress* address READ address CONSTANT)
  // The connect page request, the session-ended and certificate alerts and
  // the account notice.
  Q_PROPERTY(kandro::account::SessionAlerts* alerts READ alerts CONSTANT)
  // The object that runs the account deletion and publishes its state (the
  // session view model itself); null where there is none.
  Q_PROPERTY(kandro::account::SessionViewModel* accountModel READ accountModel CONSTANT)
  // The e-mail change and password reset (an `account::CredentialChanges`);
  // null where there are none.
  Q_PROPERTY(kandro::account::CredentialChanges* credentials READ credentials CONSTANT)

 public:
  explicit ChatSurface(QObject* parent = nullptr) : QObject(parent) {}

  virtual QString selfId() const { return selfId_; }
  virtual QString connectError() const { return connectError_; }
  virtual bool hasConnectError() const { return hasConnectError_; }
  virtual QString connectErrorDetails() const { return {}; }
  virtual bool isConnecting() const = 0;
  virtual bool isDisconnecting() const = 0;
  virtual bool connected() const = 0;
  // Whether `connected` last turned true for the same session coming back
  // after its connection was lost (no new sign-in, no new client).
  virtual bool connectionResumed() const = 0;
  virtual bool usingStoredSession() const = 0;
  virtual bool hasEverConnected() const = 0;
  // This device's end-to-end encryption state ("ready", "needs_link",
  // "unknown", or "" before it is known).
  QString e2eeState() const { return e2eeState_; }
  virtual bool debugMode() const { return debugMode_; }
  virtual ServerAddress* address() const = 0;
  virtual SessionAlerts* alerts() const = 0;

  // The writable state; the session view model's go to its session.
  virtual void setSelfId(const QString& v);
  virtual void setConnectError(const QString& message);
  Q_INVOKABLE virtual void clearConnectError();
  void setE2eeState(const QString& v);
  // The session view model's goes to its session.
  virtual void setDebugMode(bool on);

  // Session operations (main thread).
  Q_INVOKABLE virtual void loadSavedConnection() = 0;
  Q_INVOKABLE virtual void saveConnection() = 0;
  Q_INVOKABLE virtual bool hasStoredSession() const = 0;
  Q_INVOKABLE virtual bool resumeStoredSession(bool flag) = 0;
  // The panel's sign-in with the typed user name and `password`; the
  // password is used for this attempt only and kept nowhere.
  Q_INVOKABLE virtual void connectWithPassword(const QString& password) = 0;
  Q_INVOKABLE virtual void disconnectFromServer(bool keepCursors) = 0;
  Q_INVOKABLE virtual void logout() = 0;
  Q_INVOKABLE virtual void sendSharedItems() = 0;
  // The current client wrapper, or null while there is none.
  virtual QObject* client() const = 0;
  virtual SessionViewModel* accountModel() const { return nullptr; }
  virtual CredentialChanges* credentials() const { return nullptr; }
  // The service's moderation account as the current client reports it;
  // empty without a client or when the server names none.
  Q_INVOKABLE virtual QString moderationAccount() const { return {}; }
  // Tells the current client that the network is usable again; nothing
  // without a client.
  virtual void notifyNetworkAvailable() = 0;
  // Registers this device for push with the service (the stored device
  // token, when there is one).
  virtual void registerForPush() = 0;
  // A session the service issued to a finished sign-up or recovery: signs
  // in with it and keeps it for the next starts. Nothing by default.
  virtual void startIssuedSession(const QString& /*accessToken*/, const QString& /*userId*/,
                                  const QString& /*sessionId*/, const QString& /*refreshToken*/) {}
  // On while an account recovery is about to replace the session: a failed
  // silent reconnect meanwhile neither asks for the sign-in nor raises the
  // session-ended alert. Nothing by default.
  virtual void setRecoveryInProgress(bool /*on*/) {}
  // The current session's SDK client; null without one (and by default).
  virtual std::shared_ptr<app::KandroClient> kandroClient() const { return nullptr; }

  // Whether a call is running; `AppModels` replaces it with a query of the
  // call view model. Answers false until then.
  std::function<bool()> callIsOngoing = [] { return false; };

 signals:
  void selfIdChanged();
  // The deferred start-up sign-in found no stored session: a connect panel
  // that holds a typed password signs in with it.
  void typedSignInRequested();
  void connectErrorChanged();
  void isConnectingChanged();
  void isDisconnectingChanged();
  void connectedChanged();
  void usingStoredSessionChanged();
  void hasEverConnectedChanged();
  void e2eeStateChanged();
  void debugModeChanged();

 private:
  QString selfId_;
  QString connectError_;
  bool hasConnectError_ = false;
  QString e2eeState_;
  bool debugMode_ = false;
};

// The part of the app state that the terms gate works with.
//
// `acceptTerms` starts the acceptance and answers later, exactly once, with
// `termsAcceptFinished` on the main thread (true when the service confirmed
// the current version; the implementation has then cleared `termsPending`).
//
// Thread safety: main thread only.
class TermsSurface : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the app state is made by the app")
  Q_PROPERTY(bool termsPending READ termsPending WRITE setTermsPending NOTIFY termsPendingChanged)

 public:
  explicit TermsSurface(QObject* parent = nullptr) : QObject(parent) {}

  bool termsPending() const { return termsPending_; }
  void setTermsPending(bool v);

  Q_INVOKABLE virtual void acceptTerms() = 0;

 signals:
  void termsPendingChanged();
  void termsAcceptFinished(bool accepted);

 private:
  bool termsPending_ = false;
};

}  // namespace kandro::account

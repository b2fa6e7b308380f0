// The part of the session that the sign-in screens and the root window
// work with: the published connection state and the session
// operations. `SessionViewModel` derives from this class and runs the
// operations; the screens bind to the properties.
//
// By default the state lives here, so that the stand-ins of the tests publish
// it the same way: each setter emits its change signal only when the value
// changes. `connectError` and `accountNotice` are "no value" when
// `hasConnectError` / `hasAccountNotice` are false. `SessionViewModel`
// overrides the readers and the writable properties with its session's
// state, and relays the session's change signals.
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
  Q_PROPERTY(QString addr READ addr WRITE setAddr NOTIFY addrChanged)
  Q_PROPERTY(QString transport READ transport WRITE setTransport NOTIFY transportChanged)
  Q_PROPERTY(bool skipTls READ skipTls WRITE setSkipTls NOTIFY skipTlsChanged)
  Q_PROPERTY(QString connectError READ connectError NOTIFY connectErrorChanged)
  Q_PROPERTY(bool hasConnectError READ hasConnectError NOTIFY connectErrorChanged)
  Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
  Q_PROPERTY(bool isDisconnecting READ isDisconnecting NOTIFY isDisconnectingChanged)
  Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
  Q_PROPERTY(bool usingStoredSession READ usingStoredSession NOTIFY usingStoredSessionChanged)
  Q_PROPERTY(bool hasEverConnected READ hasEverConnected NOTIFY hasEverConnectedChanged)
  Q_PROPERTY(bool openConnectRequested READ openConnectRequested WRITE setOpenConnectRequested
                 NOTIFY openConnectRequestedChanged)
  Q_PROPERTY(bool echCertificateAlert READ echCertificateAlert WRITE setEchCertificateAlert NOTIFY
                 echCertificateAlertChanged)
  Q_PROPERTY(bool sessionEndedAlert READ sessionEndedAlert WRITE setSessionEndedAlert NOTIFY
                 sessionEndedAlertChanged)
  Q_PROPERTY(QString accountNotice READ accountNotice NOTIFY accountNoticeChanged)
  Q_PROPERTY(bool hasAccountNotice READ hasAccountNotice NOTIFY accountNoticeChanged)
  Q_PROPERTY(QString e2eeState READ e2eeState NOTIFY e2eeStateChanged)
  // The SDK's debug lines in the activity log; kept in the settings.
  Q_PROPERTY(bool debugMode READ debugMode WRITE setDebugMode NOTIFY debugModeChanged)
  // The object that runs the account deletion and publishes its state (the
  // session view model itself); null where there is none.
  Q_PROPERTY(kandro::account::SessionViewModel* accountModel READ accountModel CONSTANT)
  // The e-mail change and password reset (an `account::CredentialChanges`);
  // null where there are none.
  Q_PROPERTY(kandro::account::CredentialChanges* credentials READ credentials CONSTANT)

 public:
  explicit ChatSurface(QObject* parent = nullptr) : QObject(parent) {}

  virtual QString selfId() const { return selfId_; }
  virtual QString addr() const { return addr_; }
  virtual QString transport() const { return transport_; }
  virtual bool skipTls() const { return skipTls_; }
  virtual QString connectError() const { return connectError_; }
  virtual bool hasConnectError() const { return hasConnectError_; }
  virtual bool isConnecting() const { return isConnecting_; }
  virtual bool isDisconnecting() const { return isDisconnecting_; }
  virtual bool connected() const { return connected_; }
  // Whether `connected` last turned true for the same session coming back
  // after its connection was lost (no new sign-in, no new client).
  virtual bool connectionResumed() const { return connectionResumed_; }
  virtual bool usingStoredSession() const { return usingStoredSession_; }
  virtual bool hasEverConnected() const { return hasEverConnected_; }
  virtual bool openConnectRequested() const { return openConnectRequested_; }
  virtual bool echCertificateAlert() const { return echCertificateAlert_; }
  virtual bool sessionEndedAlert() const { return sessionEndedAlert_; }
  virtual QString accountNotice() const { return accountNotice_; }
  virtual bool hasAccountNotice() const { return hasAccountNotice_; }
  // This device's end-to-end encryption state ("ready", "needs_link",
  // "unknown", or "" before it is known).
  QString e2eeState() const { return e2eeState_; }
  virtual bool debugMode() const { return debugMode_; }

  // The writable state; the session view model's go to its session.
  virtual void setSelfId(const QString& v);
  virtual void setAddr(const QString& v);
  // The session rewrites the address for the new transport.
  virtual void setTransport(const QString& v);
  virtual void setSkipTls(bool v);
  virtual void setConnectError(const QString& message);
  Q_INVOKABLE virtual void clearConnectError();
  // What the session view model publishes from its session; here, for the
  // stand-ins.
  void setIsConnecting(bool v);
  void setIsDisconnecting(bool v);
  void setConnected(bool v);
  void setConnectionResumed(bool v) { connectionResumed_ = v; }
  void setUsingStoredSession(bool v);
  void setHasEverConnected(bool v);
  virtual void setOpenConnectRequested(bool v);
  virtual void setEchCertificateAlert(bool v);
  virtual void setSessionEndedAlert(bool v);
  virtual void setAccountNotice(const QString& text);
  Q_INVOKABLE virtual void clearAccountNotice();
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
  Q_INVOKABLE virtual void serverAddressEdited(const QString& text) = 0;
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
  void addrChanged();
  void transportChanged();
  void skipTlsChanged();
  void connectErrorChanged();
  void isConnectingChanged();
  void isDisconnectingChanged();
  void connectedChanged();
  void usingStoredSessionChanged();
  void hasEverConnectedChanged();
  void openConnectRequestedChanged();
  void echCertificateAlertChanged();
  void sessionEndedAlertChanged();
  void accountNoticeChanged();
  void e2eeStateChanged();
  void debugModeChanged();

 protected:
  // Stores the transport without running the change reaction.
  void storeTransport(const QString& v);

 private:
  QString selfId_;
  QString addr_;
  QString transport_ = QStringLiteral("auto");
  bool skipTls_ = false;
  QString connectError_;
  bool hasConnectError_ = false;
  bool isConnecting_ = false;
  bool isDisconnecting_ = false;
  bool connected_ = false;
  bool connectionResumed_ = false;
  bool usingStoredSession_ = false;
  bool hasEverConnected_ = false;
  bool openConnectRequested_ = false;
  bool echCertificateAlert_ = false;
  bool sessionEndedAlert_ = false;
  QString accountNotice_;
  bool hasAccountNotice_ = false;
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

// `SessionConnection`: the one client of the signed-in session and the
// connection state around it. It makes the client, signs in (password, a
// session issued elsewhere, the stored session), connects, retries with its
// backoff while the server cannot be reached, and ends the client again
// (disconnect, reconnect, the close on quit). It holds the connection settings
// (address, transport, TLS), the own id, and the alerts and notices the
// sign-in screens show.
//
// The chat view model it serves gets the client and the own id from here and
// runs its own on-connected steps (pending sends, transfers, media upkeep,
// the profile store) when this object tells it the session came up; the
// client's file and account reports go to it as well.
//
// Threads: the object lives on the main thread and every property is read and
// written there. Blocking calls (the connect, the sign-in and refresh
// exchanges) run on the object's own pool with the client and copied values
// captured, and hop back with a queued call that is dropped when the object
// is gone. The destructor waits for that pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "app/chat/chat_client.h"
#include "app/chat/connect_backoff.h"
#include "app/chat/main_thread_task.h"
#include "app/client/keychain_store.h"
#include "app/client/session_refresher.h"
#include "app/client/session_store.h"

namespace kandro::store {
class StorageService;
}

namespace kandro::chat {

class ChatViewModel;

// One identity-service sign-in.
struct LoginRequest {
  QString addr;
  bool insecure = false;
  QString mode;
  int timeoutMs = 0;
  QString userId;
  QString password;
  QString deviceLabel;
};
struct LoginResult {
  QString sessionID;
  QString accessToken;
  QString refreshToken;
  std::int64_t expiresIn = 0;
};

class SessionConnection : public QObject {
  Q_OBJECT

 public:
  // What the session is built on; each function may be empty while its
  // subsystem does not exist.
  struct Deps {
    store::StorageService* storage = nullptr;
    std::shared_ptr<app::SessionStore> sessions;
    app::SessionRefresher* refresher = nullptr;
    std::shared_ptr<app::KeychainStore> keychain;
    // Makes the wrapper of a new session (no SDK call yet); null: none.
    std::function<std::shared_ptr<ChatClient>(const ClientConfig&)> makeClient;
    // One identity-service login exchange; blocks; called off the main thread.
    std::function<Result<LoginResult>(const LoginRequest&)> login;
    // Present when the chat store could not be opened at start-up.
    std::function<std::optional<std::string>()> historyUnavailable;
    // The user's documents folder, which holds the downloads folder.
    QString documentsFolder;
    // Asks the system once for permission to show notifications.
    std::function<void()> requestNotificationPermission;
    // Restarted on every connect.
    std::function<void(const std::shared_ptr<app::KandroClient>& client, const QString& selfId)>
        startContacts;
    // How long the token provider waits for the session refresher before it
    // answers none; the refresher's own exchange gives up after 20 s.
    std::chrono::milliseconds tokenProviderLimit{30000};
    // Runs `fire` on the main thread after `wait`: the retries of a session
    // that could not be brought up. Empty: a timer of this object's own.
    std::function<void(std::chrono::milliseconds wait, std::function<void()> fire)> scheduleRetry;
  };

  // `chat` must outlive this object.
  SessionConnection(ChatViewModel& chat, Deps deps, QObject* parent = nullptr);
  ~SessionConnection() override;

  // ---- state (a null QString stands for "none"; session_connection_state.cpp) ----
  bool connected() const { return connected_; }
  // Whether the connection that is coming up, or came up last, is the same
  // client's after it lost its connection, rather than a sign-in or a new
  // client's first.
  bool connectionResumed() const { return connectionResumed_; }
  const QString& transport() const { return transport_; }
  // Rewrites the address for the new transport's default port.
  void setTransport(const QString& mode);
  const QString& addr() const { return addr_; }
  void setAddr(const QString& addr);
  bool usingStoredSession() const { return usingStoredSession_; }
  const QString& selfId() const { return selfId_; }
  void setSelfId(const QString& id);
  bool skipTls() const { return skipTls_; }
  void setSkipTls(bool skip);
  const QString& connectError() const { return connectError_; }
  void setConnectError(const QString& v);
  bool debugMode() const { return debugMode_; }
  // Kept in the settings; the session reconnects to apply it.
  void setDebugMode(bool on);
  bool isConnecting() const { return isConnecting_; }
  bool isDisconnecting() const { return isDisconnecting_; }
  // The logout's wait for the server to close the session.
  void setIsDisconnecting(bool v) {
    assign(isDisconnecting_, v, &SessionConnection::isDisconnectingChanged);
  }
  bool openConnectRequested() const { return openConnectRequested_; }
  void setOpenConnectRequested(bool v);
  bool sessionEndedAlert() const { return sessionEndedAlert_; }
  void setSessionEndedAlert(bool v);
  const QString& accountNotice() const { return accountNotice_; }
  void setAccountNotice(const QString& v);
  bool echCertificateAlert() const { return echCertificateAlert_; }
  void setEchCertificateAlert(bool v);
  bool hasEverConnected() const { return hasEverConnected_; }
  bool recoveryInProgress() const { return recoveryInProgress_; }
  void setRecoveryInProgress(bool v) { recoveryInProgress_ = v; }
  const std::shared_ptr<ChatClient>& client() const { return client_; }
  // The wipe's end: no own id, no stored session in use, never connected, no
  // connect error.
  void resetSignedInState();

  // ---- the address and the saved connection (session_connection_state.cpp) ----
  void applyTransportDefaultPort();
  bool addressIsAutoGenerated() const;
  void noteEnteredAddress(const QString& text);
  void saveConnection();
  void loadSavedConnection();
  // An SDK log line for the activity log; DEBUG lines only in debug mode.
  void logSDKLine(const QString& level, const QString& message);

  // ---- connection (session_connection.cpp) ----
  void connectWithToken(const QString& token, const QString& userId, bool retryOnRejection);
  void disconnect(bool persistCursors);
  void reconnect();
  // The app quits: the client is closed so that the service learns at once
  // that this device has gone, and the caller waits for the close, though
  // never longer than kQuitCloseBound. Not a sign-out: the stored session and
  // auto-connect stay for the next start.
  void closeForQuit();
  static constexpr std::chrono::milliseconds kQuitCloseBound{2000};
  void registerForPush();

  // ---- the roads into a session (session_connection_signin.cpp) ----
  // The connect panel's sign-in with the typed user name and `password`. The
  // password is used for this one attempt and kept nowhere.
  void connect(const QString& password);
  void setAutoConnect(const QString& accessToken, const QString& userId,
                      const std::optional<QString>& sessionId,
                      const std::optional<QString>& refreshToken);
  bool resumeStoredSession(bool retryOnRejection);
  bool hasStoredSession() const;

  // The local wipe that the remote erase order runs; set by the session view
  // model. Empty: the order erases nothing.
  std::function<void()> localWipe;

 signals:
  void connectedChanged();
  void transportChanged();
  void addrChanged();
  void usingStoredSessionChanged();
  void selfIdChanged();
  void skipTlsChanged();
  void connectErrorChanged();
  void debugModeChanged();
  void isConnectingChanged();
  void isDisconnectingChanged();
  void openConnectRequestedChanged();
  void sessionEndedAlertChanged();
  void accountNoticeChanged();
  void echCertificateAlertChanged();
  void hasEverConnectedChanged();

 private:
  template <typename T>
  void assign(T& member, const T& value, void (SessionConnection::*signal)());
  void setConnected(bool v) {
    if (!v) connectionResumed_ = false;
    assign(connected_, v, &SessionConnection::connectedChanged);
  }
  void setIsConnecting(bool v) {
    assign(isConnecting_, v, &SessionConnection::isConnectingChanged);
  }
  void setUsingStoredSession(bool v) {
    assign(usingStoredSession_, v, &SessionConnection::usingStoredSessionChanged);
  }

  // Runs `work` on the pool; `then` receives its result on the main thread
  // unless this object is gone by then.
  template <typename R>
  void inBackground(std::function<R()> work, std::function<void(SessionConnection&, R)> then);
  // Runs `fn` on the main thread in a later turn, unless this object is gone.
  void later(std::function<void(SessionConnection&)> fn);
  void closeClientSilently();

  // Connection steps.
  void freshInstallReset(const QString& userId);
  QString prepareDownloadsFolder();
  void installHandlers(ChatClient& client, const QString& userId, const QString& token);
  void onConnected(const QString& userId);
  // Ends an attempt that waits for its on-connected steps (see
  // `awaitedConnect_`) when `client` is its client, or any with null.
  void endAwaitedConnect(const std::shared_ptr<ChatClient>& client);
  void onConnectionLost(const std::weak_ptr<ChatClient>& reporter);
  void onDropped(const QString& reason, const std::weak_ptr<ChatClient>& reporter,
                 const QString& token);
  void onECHBlocked(const QString& userId);
  void onResumeFailed(bool revoked, const QString& description);
  void runRemoteWipe();
  void markRejectedThenResume(const QString& token, bool retryOnRejection);
  // While auto-connect is on and a stored session exists, tries the stored
  // session again after the next backoff wait; a newer schedule, a success
  // or a sign-out cancels the pending one.
  void scheduleConnectRetry();
  void cancelConnectRetry();

  ChatViewModel& chat_;
  Deps deps_;
  QThreadPool pool_;

  bool connected_ = false;
  // Set while the client redials a connection it lost: its coming back is
  // the same session resumed (see `connectionResumed`).
  bool connectionResumed_ = false;
  QString transport_ = "auto";
  QString addr_;
  bool usingStoredSession_ = false;
  QString selfId_;
  bool skipTls_ = false;
  QString connectError_;
  bool debugMode_ = false;
  bool isConnecting_ = false;
  bool isDisconnecting_ = false;
  bool openConnectRequested_ = false;
  bool sessionEndedAlert_ = false;
  bool recoveryInProgress_ = false;
  QString accountNotice_;
  bool echCertificateAlert_ = false;
  bool hasEverConnected_ = false;
  std::optional<QString> manualHost_;
  std::optional<QString> lastAutoGeneratedAddr_;
  std::shared_ptr<ChatClient> client_;
  ConnectBackoff connectBackoff_;
  // The client whose connect the SDK took and whose on-connected steps have
  // not run yet: until they have, the attempt is still under way.
  std::weak_ptr<ChatClient> awaitedConnect_;
  // Bumped by every schedule and cancel: a retry fires only while it is the
  // latest.
  uint64_t retryGeneration_ = 0;
};

template <typename T>
void SessionConnection::assign(T& member, const T& value, void (SessionConnection::*signal)()) {
  if (member == value) return;
  member = value;
  emit(this->*signal)();
}

template <typename R>
void SessionConnection::inBackground(std::function<R()> work,
                                     std::function<void(SessionConnection&, R)> then) {
  runThenOnMainThread(pool_, this, std::move(work), std::move(then));
}

}  // namespace kandro::chat

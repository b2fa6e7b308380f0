// `SessionConnection`: the one client of the signed-in session and the
// connection state around it. It makes the client, connects, and ends the
// client again (disconnect, reconnect, the close on quit). Its parts hold
// the rest: where it dials (`address`: address, transport, TLS), the roads
// into a session with the retries while the server cannot be reached
// (`signIn`), and the alerts and notices the sign-in screens show
// (`alerts`). It holds the own id, the connect error and the debug mode.
//
// The session view model owns it. The chat it serves reads the client, the
// own id and the connection through `SessionView`, and this object reaches
// the chat only through the `SessionHooks` the chat gives it (`setHooks`):
// the chat's on-connected steps (the profile store, pending sends,
// transfers, media upkeep) when the session came up, the client's file
// reports, and whether a call holds the connection. The client's account
// answers go to `accountAnswers`.
//
// Threads: the object lives on the main thread and every property is read and
// written there. Blocking calls (the connect, the sign-in and refresh
// exchanges) run on the object's own pool with the client and copied values
// captured, and hop back with a queued call that is dropped when the object
// is gone. The destructor waits for that pool.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "app/account/server_address.h"
#include "app/account/session_alerts.h"
#include "app/account/session_sign_in.h"
#include "app/chat/chat_client.h"
#include "app/chat/main_thread_task.h"
#include "app/chat/session_deps.h"
#include "app/chat/session_hooks.h"
#include "app/chat/session_view.h"
#include "app/client/session_refresher.h"
#include "app/client/session_store.h"
#include "app/platform/keychain_store.h"

namespace kandro::store {
class StorageService;
}

namespace kandro::account {

class SessionConnection : public chat::SessionView, private SessionSignIn::Session {
  Q_OBJECT

 public:
  // What the session is built on.
  using Deps = chat::SessionDeps;

  explicit SessionConnection(Deps deps, QObject* parent = nullptr);
  ~SessionConnection() override;

  // The chat this session serves; null: none, and the session runs no chat
  // steps, drops the file reports and sees no call.
  void setHooks(chat::SessionHooks* chat) override { chat_ = chat; }

  ServerAddress& address() { return address_; }
  SessionSignIn& signIn() { return signIn_; }
  SessionAlerts& alerts() { return alerts_; }

  // ---- state (a null QString stands for "none"; session_connection_state.cpp) ----
  bool connected() const override { return connected_; }
  bool sessionEnded() const override { return sessionEnded_; }
  // Whether the connection that is coming up, or came up last, is the same
  // client's after it lost its connection, rather than a sign-in or a new
  // client's first.
  bool connectionResumed() const { return connectionResumed_; }
  const QString& selfId() const override { return selfId_; }
  void setSelfId(const QString& id) override;
  const QString& connectError() const override { return connectError_; }
  // A new error replaces the details too: without them it has none.
  void setConnectError(const QString& v) override;
  // The error's sentence, and the dial's own account of it for the
  // "Details" disclosure of the connect panel.
  void setConnectError(const QString& v, const QString& details) override;
  const QString& connectErrorDetails() const { return connectErrorDetails_; }
  // The sentence for a connection that failed with the transport's `reason`.
  QString unreachableTextFor(const QString& reason) const;
  bool debugMode() const override { return debugMode_; }
  // Kept in the settings; the session reconnects to apply it.
  void setDebugMode(bool on);
  bool isConnecting() const override { return isConnecting_; }
  bool isDisconnecting() const override { return isDisconnecting_; }
  // The logout's wait for the server to close the session.
  void setIsDisconnecting(bool v);
  bool hasEverConnected() const { return hasEverConnected_; }
  const std::shared_ptr<chat::ChatClient>& client() const override { return client_; }
  // The wipe's end: no own id, no stored session in use, never connected, no
  // connect error.
  void resetSignedInState();

  // ---- the saved connection: the address and the own id (session_connection_state.cpp) ----
  void saveConnection() override;
  void loadSavedConnection();
  // An SDK log line for the activity log; DEBUG lines only in debug mode.
  void logSDKLine(const QString& level, const QString& message);

  // ---- connection (session_connection.cpp) ----
  void connectWithToken(const QString& token, const QString& userId,
                        bool retryOnRejection) override;
  void disconnect(bool persistCursors);
  void reconnect();
  // The app quits: the client is closed so that the service learns at once
  // that this device has gone, and the caller waits for the close, though
  // never longer than kQuitCloseBound. Not a sign-out: the stored session and
  // auto-connect stay for the next start.
  void closeForQuit();
  static constexpr std::chrono::milliseconds kQuitCloseBound{2000};
  void registerForPush();

  // The answers to the e-mail change and the password reset that each
  // client's handlers bring, on the main thread; empty: dropped.
  struct AccountAnswers {
    std::function<void(const QString& code)> emailChanged;
    std::function<void(const std::optional<QString>& refreshToken,
                       const std::optional<QString>& error)>
        passwordChanged;
  };
  AccountAnswers accountAnswers;

 signals:
  void isConnectingChanged();
  void isDisconnectingChanged();
  void hasEverConnectedChanged();

 private:
  void setConnected(bool v);
  void setIsConnecting(bool v) override;

  // Runs `work` on the pool; `then` receives its result on the main thread
  // unless this object is gone by then.
  template <typename R>
  void inBackground(std::function<R()> work, std::function<void(SessionConnection&, R)> then);
  void closeClientSilently() override;
  // Ends the client of a session the service ended (its tokens are refused,
  // so it can never connect again) and marks it ended until the next sign-in:
  // the screens that keep their composer while the connection is down lose
  // it, as when signed out.
  void endRevokedClient() override;

  // Connection steps.
  void installHandlers(chat::ChatClient& client, const QString& userId, const QString& token);
  void onConnected(const QString& userId);
  // Ends an attempt that waits for its on-connected steps (see
  // `awaitedConnect_`) when `client` is its client, or any with null.
  void endAwaitedConnect(const std::shared_ptr<chat::ChatClient>& client);
  void onConnectionLost(const std::weak_ptr<chat::ChatClient>& reporter);
  void onDropped(const QString& reason, const std::weak_ptr<chat::ChatClient>& reporter,
                 const QString& token);

  chat::SessionHooks* chat_ = nullptr;
  Deps deps_;
  QThreadPool pool_;
  ServerAddress address_;
  SessionAlerts alerts_;
  SessionSignIn signIn_;

  bool connected_ = false;
  bool sessionEnded_ = false;  // see endRevokedClient
  // Set while the client redials a connection it lost: its coming back is
  // the same session resumed (see `connectionResumed`).
  bool connectionResumed_ = false;
  // Whether the current address has carried a connection: until it has, a
  // host that is not found or a port where nothing listens is said as such
  // (a sign-in reaches the identity service on its own port, so a wrong
  // port shows only here).
  bool addrProven_ = false;
  QString selfId_;
  QString connectError_;
  QString connectErrorDetails_;
  bool debugMode_ = false;
  bool isConnecting_ = false;
  bool isDisconnecting_ = false;
  bool hasEverConnected_ = false;
  std::shared_ptr<chat::ChatClient> client_;
  // The client whose connect the SDK took and whose on-connected steps have
  // not run yet: until they have, the attempt is still under way.
  std::weak_ptr<chat::ChatClient> awaitedConnect_;
  // The client whose connect has not answered yet, and the drop it reported
  // meanwhile. Until the answer is in, the attempt is not over and nothing
  // can resume the session, so the drop is handled once the answer came.
  std::weak_ptr<chat::ChatClient> answerPending_;
  std::function<void()> dropBeforeAnswer_;
};

template <typename R>
void SessionConnection::inBackground(std::function<R()> work,
                                     std::function<void(SessionConnection&, R)> then) {
  chat::runThenOnMainThread(pool_, this, std::move(work), std::move(then));
}

}  // namespace kandro::account

// `SessionSignIn`: the roads into a session: the password sign-in, a session
// issued elsewhere (a finished sign-up or recovery), and the resume of the
// stored session with its failure handling, its retries with the backoff
// while the server cannot be reached, and the remote erase order that a
// revoked session may carry.
//
// The session owns it and gives it what the roads need of it (`Session`),
// its deps, its address, its alerts and its pool; each road ends in the
// session's connect with the token it got.
//
// Threads: main thread only, as the session itself. The sign-in and refresh
// exchanges run on the session's pool.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QThreadPool>

#include "app/account/server_address.h"
#include "app/account/session_alerts.h"
#include "app/chat/connect_backoff.h"
#include "app/chat/session_deps.h"

namespace kandro::account {

class SessionSignIn : public QObject {
  Q_OBJECT

 public:
  // What the roads read and change of the session they lead into.
  class Session {
   public:
    virtual bool isConnecting() const = 0;
    virtual bool isDisconnecting() const = 0;
    virtual bool connected() const = 0;
    virtual const QString& selfId() const = 0;
    virtual void setSelfId(const QString& id) = 0;
    virtual void setConnectError(const QString& v) = 0;
    virtual void setConnectError(const QString& v, const QString& details) = 0;
    virtual void setIsConnecting(bool v) = 0;
    // Keeps the address and the own id for the next start.
    virtual void saveConnection() = 0;
    // Ends the current client without a word to the screens.
    virtual void closeClientSilently() = 0;
    // Ends the client of a session the service ended.
    virtual void endRevokedClient() = 0;
    virtual void connectWithToken(const QString& token, const QString& userId,
                                  bool retryOnRejection) = 0;

   protected:
    ~Session() = default;
  };

  // The sign-in and refresh exchanges run on `pool`; `session`, `deps`,
  // `address`, `alerts` and `pool` outlive the sign-in.
  SessionSignIn(Session& session, const chat::SessionDeps& deps, const ServerAddress& address,
                SessionAlerts& alerts, QThreadPool& pool);

  // The connect panel's sign-in with the typed user name and `password`. The
  // password is used for this one attempt and kept nowhere.
  void connect(const QString& password);
  void setAutoConnect(const QString& accessToken, const QString& userId,
                      const std::optional<QString>& sessionId,
                      const std::optional<QString>& refreshToken);
  bool resumeStoredSession(bool retryOnRejection);
  bool hasStoredSession() const;
  bool usingStoredSession() const { return usingStoredSession_; }
  void setUsingStoredSession(bool v);
  // On while an account recovery is about to replace the session: a failed
  // resume meanwhile neither asks for the sign-in nor raises the alert.
  bool recoveryInProgress() const { return recoveryInProgress_; }
  void setRecoveryInProgress(bool v) { recoveryInProgress_ = v; }

  // While auto-connect is on and a stored session exists, tries the stored
  // session again after the next backoff wait; a newer schedule, a success
  // or a sign-out cancels the pending one (`cancelRetry`), and a success or
  // a sign-out starts the backoff over (`resetBackoff`).
  void scheduleRetry();
  void cancelRetry() { ++retryGeneration_; }
  void resetBackoff() { backoff_.reset(); }
  // The token was refused: the refresher forgets it and the stored session
  // is resumed again in a later turn.
  void markRejectedThenResume(const QString& token, bool retryOnRejection);

  // The local wipe that the remote erase order runs; set by the session view
  // model. Empty: the order erases nothing.
  std::function<void()> localWipe;

 signals:
  void usingStoredSessionChanged();

 private:
  void onResumeFailed(bool revoked, const QString& description);
  void runRemoteWipe();

  // Runs `work` on the pool; `then` receives its result on the main thread
  // unless the sign-in is gone by then.
  template <typename R>
  void inBackground(std::function<R()> work, std::function<void(SessionSignIn&, R)> then);

  Session& session_;
  const chat::SessionDeps& deps_;
  const ServerAddress& address_;
  SessionAlerts& alerts_;
  QThreadPool& pool_;
  bool usingStoredSession_ = false;
  bool recoveryInProgress_ = false;
  chat::ConnectBackoff backoff_;
  // Bumped by every schedule and cancel: a retry fires only while it is the
  // latest.
  uint64_t retryGeneration_ = 0;
};

}  // namespace kandro::account

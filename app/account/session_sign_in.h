// `SessionSignIn`: the roads into a session: the password sign-in, a session
// issued elsewhere (a finished sign-up or recovery), and the resume of the
// stored session with its failure handling, its retries with the backoff
// while the server cannot be reached, and the remote erase order that a
// revoked session may carry.
//
// The session owns it; each road ends in the session's connect with the
// token it got.
//
// Threads: main thread only, as the session itself. The sign-in and refresh
// exchanges run on the session's pool.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "app/chat/connect_backoff.h"

namespace kandro::account {

class SessionConnection;

class SessionSignIn : public QObject {
  Q_OBJECT

 public:
  explicit SessionSignIn(SessionConnection& session);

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

  SessionConnection& session_;
  bool usingStoredSession_ = false;
  bool recoveryInProgress_ = false;
  chat::ConnectBackoff backoff_;
  // Bumped by every schedule and cancel: a retry fires only while it is the
  // latest.
  uint64_t retryGeneration_ = 0;
};

}  // namespace kandro::account

// The roads into a session: password sign-in, a session issued elsewhere, and
// the stored-session resume with its failure handling and the remote wipe.
#include "app/account/session_sign_in.h"

#include <QPointer>
#include <QTimer>

#include "app/chat/activity_log.h"
#include "app/chat/main_thread_task.h"
#include "app/client/connection_rules.h"
#include "app/client/dial_failure_text.h"
#include "app/client/identity_error.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/texts/localized.h"

namespace kandro::account {

using chat::localized;
using chat::localizedWith;
using chat::logActivity;
using chat::LoginRequest;
using chat::LoginResult;
namespace {

QString normalisedUserId(const QString& typed) {
  QString out;
  for (const QChar c : typed.toLower()) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') out.append(c);
  }
  return out;
}

bool autoConnectSwitchedOn() { return app::autoConnectOn(*app::openUserSettings()); }

bool remoteWipePending() {
  return app::stored::read(*app::openUserSettings(), app::stored::kRemoteWipePending);
}

// The error's text as the user reads it: for the identity service's errors
// their own notices, else the error's text.
QString describe(const Error& err) {
  if (const auto* identity = errors::as<app::IdentityError>(err)) {
    switch (identity->kind) {
      case app::IdentityError::Kind::dialFailed:
        return app::couldNotReachText(identity->text);
      case app::IdentityError::Kind::server: {
        QString text = QString::fromStdString(identity->code);
        if (identity->retryAfter) {
          text += " (retry after " + QString::number(*identity->retryAfter) + "s)";
        }
        return text;
      }
      case app::IdentityError::Kind::badResponse:
        return localized("Unexpected response from the server");
    }
  }
  return QString::fromStdString(err.message());
}

// What a failed dial itself said: for the log and the "Details" disclosure,
// never the sentence. Empty for every other error.
QString dialDetails(const Error& err) {
  const auto* identity = errors::as<app::IdentityError>(err);
  if (!identity || identity->kind != app::IdentityError::Kind::dialFailed) return {};
  return QString::fromStdString(identity->text);
}

QString withDetails(const QString& description, const QString& details) {
  return details.isEmpty() ? description : description + " (" + details + ")";
}

struct ResumeOutcome {
  std::optional<app::SessionRefresher::Fresh> fresh;
  std::optional<QString> storedToken;
  bool revoked = false;
  QString description;
};

}  // namespace

SessionSignIn::SessionSignIn(Session& session, const chat::SessionDeps& deps,
                             const ServerAddress& address, SessionAlerts& alerts, QThreadPool& pool)
    : session_(session), deps_(deps), address_(address), alerts_(alerts), pool_(pool) {}

template <typename R>
void SessionSignIn::inBackground(std::function<R()> work,
                                 std::function<void(SessionSignIn&, R)> then) {
  chat::runThenOnMainThread(pool_, this, std::move(work), std::move(then));
}

void SessionSignIn::setUsingStoredSession(bool v) {
  if (usingStoredSession_ == v) return;
  usingStoredSession_ = v;
  emit usingStoredSessionChanged();
}

void SessionSignIn::connect(const QString& password) {
  auto& s = session_;
  if (s.isConnecting() || s.isDisconnecting()) return;
  const QString id = normalisedUserId(s.selfId());
  if (id != s.selfId()) s.setSelfId(id);
  if (id.isEmpty()) {
    s.setConnectError(localized("Enter your username before connecting"));
    logActivity("✗ connect blocked: empty user id");
    return;
  }
  if (password.isEmpty()) {
    s.setConnectError(localized("Enter your password before connecting"));
    logActivity("✗ connect blocked: empty password");
    return;
  }
  setUsingStoredSession(false);
  s.setIsConnecting(true);
  // The failure of an earlier attempt is not this one's.
  s.setConnectError(QString());
  s.closeClientSilently();
  s.saveConnection();

  LoginRequest req{address_.addr(),
                   address_.skipTls(),
                   "auto",
                   20000,
                   s.selfId(),
                   password,
                   app::SessionRefresher::deviceLabel()};
  auto login = deps_.login;
  auto sessions = deps_.sessions;
  auto* refresher = deps_.refresher;
  inBackground<Result<LoginResult>>(
      [req, login, sessions, refresher]() -> Result<LoginResult> {
        if (!login) return app::IdentityError::dialFailed("identity service not available");
        Result<LoginResult> got = login(req);
        if (!got.ok()) return got;
        if (sessions) {
          sessions->save(got->sessionID, got->refreshToken, req.userId, got->accessToken,
                         std::chrono::system_clock::now() + std::chrono::seconds(got->expiresIn));
        }
        if (refresher) refresher->forget();
        return got;
      },
      [userId = req.userId](SessionSignIn& self, Result<LoginResult> got) {
        Session& vm = self.session_;
        if (got.ok()) {
          vm.connectWithToken(got->accessToken, userId, true);
          return;
        }
        vm.setIsConnecting(false);
        const QString description = describe(got.error());
        const QString details = dialDetails(got.error());
        const auto* identity = errors::as<app::IdentityError>(got.error());
        if (identity && identity->kind == app::IdentityError::Kind::server &&
            identity->code == "too_many_attempts") {
          vm.setConnectError(identity->retryAfter
                                 ? localizedWith("Too many attempts — try again in %llds",
                                                 QString::number(*identity->retryAfter))
                                 : localized("Too many attempts — try again later"));
        } else if (identity && identity->kind == app::IdentityError::Kind::server &&
                   identity->code == "invalid_credentials") {
          // The service's code stays in the log; the user reads what it means.
          vm.setConnectError(
              localizedWith("Sign-in failed: %@", localized("Wrong username or password")));
        } else {
          vm.setConnectError(localizedWith("Sign-in failed: %@", description), details);
        }
        logActivity("✗ sign-in failed: " + withDetails(description, details));
      });
}

void SessionSignIn::setAutoConnect(const QString& accessToken, const QString& userId,
                                   const std::optional<QString>& sessionId,
                                   const std::optional<QString>& refreshToken) {
  auto& s = session_;
  if (s.isConnecting() || s.isDisconnecting()) return;
  s.setSelfId(userId);
  setUsingStoredSession(true);
  s.setIsConnecting(true);
  s.closeClientSilently();
  s.saveConnection();
  app::stored::write(*app::openUserSettings(), app::stored::kAutoConnect, true);
  if (sessionId && refreshToken) {
    if (deps_.sessions) deps_.sessions->save(*sessionId, *refreshToken, userId);
    if (deps_.refresher) deps_.refresher->forget();
  }
  s.connectWithToken(accessToken, userId, true);
}

bool SessionSignIn::hasStoredSession() const {
  const auto& sessions = deps_.sessions;
  if (!sessions) return false;
  const QString& selfId = session_.selfId();
  if (!selfId.isEmpty()) return sessions->credentials(selfId).has_value();
  return sessions->load().has_value();
}

bool SessionSignIn::resumeStoredSession(bool retryOnRejection) {
  auto& s = session_;
  if (s.isConnecting() || s.isDisconnecting() || s.connected()) return false;
  if (remoteWipePending()) {
    runRemoteWipe();
    return false;
  }
  if (!deps_.sessions) return false;
  QString account;
  const QString& selfId = s.selfId();
  if (!selfId.isEmpty()) {
    if (!deps_.sessions->credentials(selfId)) return false;
    account = selfId;
  } else {
    auto any = deps_.sessions->load();
    if (!any) return false;
    account = any->userId;
  }
  setUsingStoredSession(true);
  s.setIsConnecting(true);
  s.setConnectError(QString());
  s.closeClientSilently();

  auto sessions = deps_.sessions;
  auto* refresher = deps_.refresher;
  const QString addr = address_.addr();
  const bool insecure = address_.skipTls();
  inBackground<ResumeOutcome>(
      [sessions, refresher, account, addr, insecure] {
        ResumeOutcome out;
        if (auto access = sessions->loadAccess(account)) out.storedToken = access->accessToken;
        Result<app::SessionRefresher::Fresh> got =
            refresher ? refresher->fresh(account, addr, insecure, true, std::nullopt)
                      : Result<app::SessionRefresher::Fresh>(
                            app::IdentityError::dialFailed("identity service not available"));
        if (got.ok()) {
          out.fresh = *got;
          return out;
        }
        out.description = withDetails(describe(got.error()), dialDetails(got.error()));
        const auto* identity = errors::as<app::IdentityError>(got.error());
        out.revoked = identity && identity->kind == app::IdentityError::Kind::server &&
                      identity->code == app::kSessionRevokedCode;
        if (out.revoked) sessions->clear(account);
        return out;
      },
      [retryOnRejection](SessionSignIn& self, ResumeOutcome out) {
        if (!out.fresh) {
          self.onResumeFailed(out.revoked, out.description);
          return;
        }
        Session& vm = self.session_;
        logActivity(out.storedToken && *out.storedToken == out.fresh->accessToken
                        ? "session: connecting with the stored token"
                        : "session: connecting with a new token");
        vm.setSelfId(out.fresh->userId);
        app::stored::write(*app::openUserSettings(), app::stored::kSavedSelfId, out.fresh->userId);
        vm.connectWithToken(out.fresh->accessToken, out.fresh->userId, retryOnRejection);
      });
  return true;
}

void SessionSignIn::onResumeFailed(bool revoked, const QString& description) {
  session_.setIsConnecting(false);
  if (revoked) {
    if (remoteWipePending()) {
      runRemoteWipe();
    } else {
      setUsingStoredSession(false);
      session_.endRevokedClient();
      if (!recoveryInProgress_) {
        alerts_.setOpenConnectRequested(true);
        alerts_.setSessionEndedAlert(true);
      }
    }
    session_.setConnectError(QString());
    logActivity("✗ silent reconnect failed (session revoked): " + description);
    return;
  }
  session_.setConnectError(
      localized("Couldn't reach the server — check your connection and try again"));
  logActivity("✗ silent reconnect failed (session kept for retry): " + description);
  scheduleRetry();
}

void SessionSignIn::runRemoteWipe() {
  logActivity("session: ended from another device with erasing, wiping local data");
  if (localWipe) localWipe();
  app::stored::write(*app::openUserSettings(), app::stored::kRemoteWipePending, false);
  alerts_.setOpenConnectRequested(true);
  alerts_.setAccountNotice(localized(
      "You were signed out from another device, and Kandro's data on this device was erased."));
}

void SessionSignIn::markRejectedThenResume(const QString& token, bool retryOnRejection) {
  if (deps_.refresher) deps_.refresher->reject(token);
  chat::onMainThreadOf<SessionSignIn>(this, [retryOnRejection](SessionSignIn& self) {
    self.resumeStoredSession(retryOnRejection);
  });
}

void SessionSignIn::scheduleRetry() {
  if (!autoConnectSwitchedOn() || session_.connected() || !hasStoredSession()) return;
  const auto wait = backoff_.next();
  const uint64_t generation = ++retryGeneration_;
  logActivity("connect: next attempt in " + QString::number(wait.count() / 1000.0) + "s");
  QPointer<SessionSignIn> weak(this);
  auto fire = [weak, generation] {
    if (!weak || weak->retryGeneration_ != generation) return;
    // Signed out, or connected some other way, while the wait ran.
    if (!autoConnectSwitchedOn() || weak->session_.connected()) return;
    weak->resumeStoredSession(true);
  };
  if (deps_.scheduleRetry) {
    deps_.scheduleRetry(wait, std::move(fire));
  } else {
    QTimer::singleShot(wait, this, std::move(fire));
  }
}

}  // namespace kandro::account

// The roads into a session: password sign-in, a session issued elsewhere, and
// the stored-session resume with its failure handling and the remote wipe.
#include "app/account/session_sign_in.h"

#include <QPointer>
#include <QTimer>

#include "app/account/session_connection.h"
#include "app/chat/activity_log.h"
#include "app/client/app_paths.h"
#include "app/client/dial_failure_text.h"
#include "app/client/identity_error.h"
#include "app/client/stored_settings.h"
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

SessionSignIn::SessionSignIn(SessionConnection& session) : session_(session) {}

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

  LoginRequest req{s.address().addr(),
                   s.address().skipTls(),
                   "auto",
                   20000,
                   s.selfId(),
                   password,
                   app::SessionRefresher::deviceLabel()};
  auto login = s.deps_.login;
  auto sessions = s.deps_.sessions;
  auto* refresher = s.deps_.refresher;
  s.inBackground<Result<LoginResult>>(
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
      [userId = req.userId](SessionConnection& vm, Result<LoginResult> got) {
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
    if (s.deps_.sessions) s.deps_.sessions->save(*sessionId, *refreshToken, userId);
    if (s.deps_.refresher) s.deps_.refresher->forget();
  }
  s.connectWithToken(accessToken, userId, true);
}

bool SessionSignIn::hasStoredSession() const {
  const auto& sessions = session_.deps_.sessions;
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
  if (!s.deps_.sessions) return false;
  QString account;
  const QString& selfId = s.selfId();
  if (!selfId.isEmpty()) {
    if (!s.deps_.sessions->credentials(selfId)) return false;
    account = selfId;
  } else {
    auto any = s.deps_.sessions->load();
    if (!any) return false;
    account = any->userId;
  }
  setUsingStoredSession(true);
  s.setIsConnecting(true);
  s.setConnectError(QString());
  s.closeClientSilently();

  auto sessions = s.deps_.sessions;
  auto* refresher = s.deps_.refresher;
  const QString addr = s.address().addr();
  const bool insecure = s.address().skipTls();
  s.inBackground<ResumeOutcome>(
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
      [retryOnRejection](SessionConnection& vm, ResumeOutcome out) {
        if (!out.fresh) {
          vm.signIn().onResumeFailed(out.revoked, out.description);
          return;
        }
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
        session_.alerts().setOpenConnectRequested(true);
        session_.alerts().setSessionEndedAlert(true);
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
  session_.alerts().setOpenConnectRequested(true);
  session_.alerts().setAccountNotice(localized(
      "You were signed out from another device, and Kandro's data on this device was erased."));
}

void SessionSignIn::markRejectedThenResume(const QString& token, bool retryOnRejection) {
  if (session_.deps_.refresher) session_.deps_.refresher->reject(token);
  chat::onMainThreadOf<SessionConnection>(&session_, [retryOnRejection](SessionConnection& s) {
    s.signIn().resumeStoredSession(retryOnRejection);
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
  if (session_.deps_.scheduleRetry) {
    session_.deps_.scheduleRetry(wait, std::move(fire));
  } else {
    QTimer::singleShot(wait, this, std::move(fire));
  }
}

}  // namespace kandro::account

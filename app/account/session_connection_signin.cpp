// The roads into a session: password sign-in, a session issued elsewhere, and
// the stored-session resume with its failure handling and the remote wipe.
#include "app/account/session_connection.h"
#include "app/chat/activity_log.h"
#include "app/client/app_paths.h"
#include "app/client/identity_error.h"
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

bool remoteWipePending() {
  return app::openUserSettings()->value("kandro_remote_wipe_pending", false).toBool();
}

// The error's text as the user reads it: for the identity service's errors
// their own notices, else the error's text.
QString describe(const Error& err) {
  if (const auto* identity = errors::as<app::IdentityError>(err)) {
    switch (identity->kind) {
      case app::IdentityError::Kind::dialFailed:
        return localizedWith("Could not reach the server: %@",
                             QString::fromStdString(identity->text));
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

struct ResumeOutcome {
  std::optional<app::SessionRefresher::Fresh> fresh;
  std::optional<QString> storedToken;
  bool revoked = false;
  QString description;
};

}  // namespace

void SessionConnection::connect(const QString& password) {
  if (isConnecting_ || isDisconnecting_) return;
  const QString id = normalisedUserId(selfId_);
  if (id != selfId_) setSelfId(id);
  if (id.isEmpty()) {
    setConnectError(localized("Enter your username before connecting"));
    logActivity("✗ connect blocked: empty user id");
    return;
  }
  if (password.isEmpty()) {
    setConnectError(localized("Enter your password before connecting"));
    logActivity("✗ connect blocked: empty password");
    return;
  }
  setUsingStoredSession(false);
  setIsConnecting(true);
  // The failure of an earlier attempt is not this one's.
  setConnectError(QString());
  closeClientSilently();
  saveConnection();

  LoginRequest req{
      addr_, skipTls_, "auto", 20000, selfId_, password, app::SessionRefresher::deviceLabel()};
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
      [userId = req.userId](SessionConnection& vm, Result<LoginResult> got) {
        if (got.ok()) {
          vm.connectWithToken(got->accessToken, userId, true);
          return;
        }
        vm.setIsConnecting(false);
        const QString description = describe(got.error());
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
          vm.setConnectError(localizedWith("Sign-in failed: %@", description));
        }
        logActivity("✗ sign-in failed: " + description);
      });
}

void SessionConnection::setAutoConnect(const QString& accessToken, const QString& userId,
                                       const std::optional<QString>& sessionId,
                                       const std::optional<QString>& refreshToken) {
  if (isConnecting_ || isDisconnecting_) return;
  setSelfId(userId);
  setUsingStoredSession(true);
  setIsConnecting(true);
  closeClientSilently();
  saveConnection();
  app::openUserSettings()->setValue(app::kAutoConnectKey, true);
  if (sessionId && refreshToken) {
    if (deps_.sessions) deps_.sessions->save(*sessionId, *refreshToken, userId);
    if (deps_.refresher) deps_.refresher->forget();
  }
  connectWithToken(accessToken, userId, true);
}

bool SessionConnection::hasStoredSession() const {
  if (!deps_.sessions) return false;
  if (!selfId_.isEmpty()) return deps_.sessions->credentials(selfId_).has_value();
  return deps_.sessions->load().has_value();
}

bool SessionConnection::resumeStoredSession(bool retryOnRejection) {
  if (isConnecting_ || isDisconnecting_ || connected_) return false;
  if (remoteWipePending()) {
    runRemoteWipe();
    return false;
  }
  if (!deps_.sessions) return false;
  QString account;
  if (!selfId_.isEmpty()) {
    if (!deps_.sessions->credentials(selfId_)) return false;
    account = selfId_;
  } else {
    auto any = deps_.sessions->load();
    if (!any) return false;
    account = any->userId;
  }
  setUsingStoredSession(true);
  setIsConnecting(true);
  setConnectError(QString());
  closeClientSilently();

  auto sessions = deps_.sessions;
  auto* refresher = deps_.refresher;
  const QString addr = addr_;
  const bool insecure = skipTls_;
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
        out.description = describe(got.error());
        const auto* identity = errors::as<app::IdentityError>(got.error());
        out.revoked = identity && identity->kind == app::IdentityError::Kind::server &&
                      identity->code == app::kSessionRevokedCode;
        if (out.revoked) sessions->clear(account);
        return out;
      },
      [retryOnRejection](SessionConnection& vm, ResumeOutcome out) {
        if (!out.fresh) {
          vm.onResumeFailed(out.revoked, out.description);
          return;
        }
        logActivity(out.storedToken && *out.storedToken == out.fresh->accessToken
                        ? "session: connecting with the stored token"
                        : "session: connecting with a new token");
        vm.setSelfId(out.fresh->userId);
        app::openUserSettings()->setValue(app::kSavedSelfIdKey, out.fresh->userId);
        vm.connectWithToken(out.fresh->accessToken, out.fresh->userId, retryOnRejection);
      });
  return true;
}

void SessionConnection::onResumeFailed(bool revoked, const QString& description) {
  setIsConnecting(false);
  if (revoked) {
    if (remoteWipePending()) {
      runRemoteWipe();
    } else {
      setUsingStoredSession(false);
      if (!recoveryInProgress_) {
        setOpenConnectRequested(true);
        setSessionEndedAlert(true);
      }
    }
    setConnectError(QString());
    logActivity("✗ silent reconnect failed (session revoked): " + description);
    return;
  }
  setConnectError(localized("Couldn't reach the server — check your connection and try again"));
  logActivity("✗ silent reconnect failed (session kept for retry): " + description);
  scheduleConnectRetry();
}

void SessionConnection::runRemoteWipe() {
  logActivity("session: ended from another device with erasing, wiping local data");
  if (localWipe) localWipe();
  app::openUserSettings()->setValue("kandro_remote_wipe_pending", false);
  setOpenConnectRequested(true);
  setAccountNotice(localized(
      "You were signed out from another device, and Kandro's data on this device was erased."));
}

}  // namespace kandro::account

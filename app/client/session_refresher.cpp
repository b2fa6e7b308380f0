#include "app/client/session_refresher.h"

#include <cmath>

#include <QJsonDocument>

#include "app/client/device_label.h"
#include "app/client/sdk_bridge.h"

namespace kandro::app {

QString TokenHolder::token() const {
  std::lock_guard lock(mu_);
  return token_;
}

void TokenHolder::setToken(QString token) {
  std::lock_guard lock(mu_);
  token_ = std::move(token);
}

std::optional<QString> BlockingReply::stored() const {
  std::lock_guard lock(mu_);
  return stored_;
}

void BlockingReply::setStored(QString doc) {
  std::lock_guard lock(mu_);
  stored_ = std::move(doc);
}

namespace {

// Seconds left before `end`, or nothing when not more than the margin.
std::optional<int64_t> usableSeconds(double remaining) {
  if (!(remaining > static_cast<double>(SessionRefresher::kMargin.count()))) {
    return std::nullopt;
  }
  return static_cast<int64_t>(std::trunc(remaining));
}

double secondsBetween(WallTime from, WallTime to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

SessionRefresher::SessionRefresher(Deps deps) : deps_(std::move(deps)) {
  if (!deps_.now) {
    deps_.now = [] { return std::chrono::system_clock::now(); };
  }
  if (!deps_.identity) {
    deps_.identity = &refreshOverIdentityService;
  }
}

QString SessionRefresher::deviceLabel() { return app::deviceLabel(); }

std::optional<SessionRefresher::Fresh> SessionRefresher::cachedFresh(const QString& userId) {
  std::lock_guard lock(mu_);
  return cachedFreshLocked(userId);
}

std::optional<SessionRefresher::Fresh> SessionRefresher::cachedFreshLocked(const QString& userId) {
  const WallTime now = deps_.now();
  if (last_ && last_->fresh.userId == userId) {
    const double remaining =
        static_cast<double>(last_->fresh.expiresIn) - secondsBetween(last_->at, now);
    if (auto secs = usableSeconds(remaining)) {
      return Fresh{last_->fresh.accessToken, *secs, userId};
    }
  }
  if (auto access = deps_.store->loadAccess(userId)) {
    if (auto secs = usableSeconds(secondsBetween(now, access->expiresAt))) {
      return Fresh{access->accessToken, *secs, userId};
    }
  }
  return std::nullopt;
}

Result<SessionRefresher::Fresh> SessionRefresher::fresh(const QString& userId, const QString& addr,
                                                        bool insecure, bool allowCached,
                                                        const std::optional<QString>& rejected) {
  std::unique_lock lock(mu_);
  if (rejected) {
    rejected_ = rejected;
  }
  if (allowCached) {
    const auto reported = deps_.store->reportedVersion(userId);
    if (reported && *reported == deps_.store->appVersion()) {
      if (auto cached = cachedFreshLocked(userId)) {
        const bool refused = (rejected && cached->accessToken == *rejected) ||
                             (rejected_ && cached->accessToken == *rejected_);
        if (!refused) {
          return *cached;
        }
      }
    }
  }
  if (running_) {
    // Join the refresh under way, whoever started it and for whatever user.
    std::shared_future<Result<Fresh>> joined = *running_;
    lock.unlock();
    return joined.get();
  }
  std::promise<Result<Fresh>> promise;
  running_ = promise.get_future().share();
  lock.unlock();

  // The waiting callers hold the future: it must be fulfilled whatever the
  // exchange does.
  Result<Fresh> result = [&]() -> Result<Fresh> {
    try {
      return refresh(userId, addr, insecure);
    } catch (const std::exception& e) {
      return errors::format("session: refresh: {}", e.what());
    }
  }();

  lock.lock();
  if (result.ok()) {
    last_ = Last{*result, deps_.now()};
  }
  running_.reset();
  lock.unlock();
  promise.set_value(result);
  return result;
}

Result<SessionRefresher::Fresh> SessionRefresher::refresh(const QString& userId,
                                                          const QString& addr, bool insecure) {
  auto creds = deps_.store->credentials(userId);
  if (!creds) {
    return IdentityError::server(kSessionRevokedCode);
  }
  RefreshRequest request{addr,          insecure,         QStringLiteral("auto"), kRefreshTimeoutMs,
                         deviceLabel(), creds->sessionID, creds->refreshToken};
  Result<QJsonObject> answer = deps_.identity(request);
  if (!answer.ok()) {
    return answer.error();
  }
  const QJsonValue access = answer->value("access_token");
  const QJsonValue refreshToken = answer->value("refresh_token");
  const QJsonValue expires = answer->value("expires_in");
  // "expires_in" must be a whole number; JSON numbers arrive as doubles.
  if (!access.isString() || !refreshToken.isString() || !expires.isDouble() ||
      expires.toDouble() != std::trunc(expires.toDouble()) ||
      std::abs(expires.toDouble()) > 9.0e15) {
    return IdentityError::badResponse();
  }
  const int64_t expiresIn = static_cast<int64_t>(expires.toDouble());
  const QString newAccess = access.toString();
  const QString resolved = userIDFromAccessToken(newAccess).value_or(userId);

  deps_.store->save(creds->sessionID, refreshToken.toString(), resolved, newAccess,
                    deps_.now() + std::chrono::seconds(expiresIn));
  if (resolved != userId) {
    deps_.store->clear(userId);
  }
  deps_.store->markVersionReported(resolved);
  return Fresh{newAccess, expiresIn, resolved};
}

void SessionRefresher::forget() {
  std::lock_guard lock(mu_);
  last_.reset();
  rejected_.reset();
}

void SessionRefresher::reject(const QString& token) {
  std::lock_guard lock(mu_);
  rejected_ = token;
}

void SessionRefresher::answerTokenRequest(const QString& userId, const QString& addr, bool insecure,
                                          TokenHolder& holder, BlockingReply& reply,
                                          std::counting_semaphore<>& done) {
  // Released on every way out, exceptions included: the provider waits for
  // it without a time limit.
  struct Signal {
    std::counting_semaphore<>& sem;
    ~Signal() { sem.release(); }
  } signal{done};

  const QString held = holder.token();
  Result<Fresh> got = fresh(userId, addr, insecure, true, held);
  if (!got.ok()) {
    return;
  }
  QJsonObject doc;
  doc.insert("token", got->accessToken);
  doc.insert("expires_in", static_cast<qint64>(got->expiresIn));
  const QByteArray text = QJsonDocument(doc).toJson(QJsonDocument::Compact);
  holder.setToken(got->accessToken);
  reply.setStored(QString::fromUtf8(text));
}

}  // namespace kandro::app

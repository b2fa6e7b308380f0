// Access tokens for the SDK, from the stored session.
//
// `SessionRefresher` hands out the cached access token while it has more than
// two minutes left (and the app version was already reported for the user),
// and otherwise runs one refresh exchange with the identity service, rotates
// the stored refresh token, and re-keys the stored record when the new token
// names another user. Concurrent callers share one running refresh.
//
// The identity exchange itself is a seam (`IdentityRefresh`): by default it
// dials the identity service through the SDK and calls its refresh step
// (refreshOverIdentityService); tests answer directly.
//
// Thread safety: every member may be called from any thread. The fields are
// guarded by one mutex that is never held across the identity exchange; the
// caller that starts a refresh runs it on its own thread while later callers
// wait for its outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>

#include <QJsonObject>
#include <QString>

#include "app/client/identity_error.h"
#include "app/client/session_store.h"
#include "internal/errors/result.h"

namespace kandro::app {

// The access token that the SDK currently holds. Thread safety: safe from any
// thread (its own mutex, held only for one read or write).
class TokenHolder {
 public:
  explicit TokenHolder(QString token = {}) : token_(std::move(token)) {}
  QString token() const;
  void setToken(QString token);

 private:
  mutable std::mutex mu_;
  QString token_;
};

// The answer document of one token request, empty until it is filled. Thread
// safety: safe from any thread.
class BlockingReply {
 public:
  std::optional<QString> stored() const;
  void setStored(QString doc);

 private:
  mutable std::mutex mu_;
  std::optional<QString> stored_;
};

class SessionRefresher {
 public:
  // One usable access token.
  struct Fresh {
    QString accessToken;
    int64_t expiresIn = 0;  // whole seconds from the moment it was produced
    QString userId;
  };

  // What one identity refresh exchange is given.
  struct RefreshRequest {
    QString addr;
    bool insecure = false;
    QString mode;         // "auto"
    int timeoutMs = 0;    // 20000
    QString deviceLabel;  // the host name
    QString sessionID;
    QString refreshToken;
  };
  // Dials the identity service, runs its refresh step and answers the decoded
  // answer object or an IdentityError. May block; never called on the main
  // thread by this class unless its caller is.
  using IdentityRefresh = std::function<Result<QJsonObject>(const RefreshRequest&)>;
  using Clock = std::function<WallTime()>;

  struct Deps {
    std::shared_ptr<SessionStore> store;
    IdentityRefresh identity;
    Clock now;  // default: the system clock
  };

  static constexpr std::chrono::seconds kMargin{120};
  static constexpr int kRefreshTimeoutMs = 20000;

  // The app builds one at its start (app/entry) over the default keychain
  // store and the SDK's identity exchange; tests build their own.
  explicit SessionRefresher(Deps deps);

  Result<Fresh> fresh(const QString& userId, const QString& addr, bool insecure, bool allowCached,
                      const std::optional<QString>& rejected);
  std::optional<Fresh> cachedFresh(const QString& userId);
  Result<Fresh> refresh(const QString& userId, const QString& addr, bool insecure);
  void forget();
  void reject(const QString& token);

  // Fills `reply` with {"token", "expires_in"} when a token is available and
  // releases `done` exactly once on every path. Runs on the caller's thread;
  // the token provider starts it on a thread of its own and waits on `done`.
  void answerTokenRequest(const QString& userId, const QString& addr, bool insecure,
                          TokenHolder& holder, BlockingReply& reply,
                          std::counting_semaphore<>& done);

  // The device label sent with a refresh: the host name, "Linux" when the
  // system gives none.
  static QString deviceLabel();

 private:
  struct Last {
    Fresh fresh;
    WallTime at;
  };
  std::optional<Fresh> cachedFreshLocked(const QString& userId);

  Deps deps_;
  std::mutex mu_;
  std::optional<std::shared_future<Result<Fresh>>> running_;
  std::optional<Last> last_;
  std::optional<QString> rejected_;
};

}  // namespace kandro::app

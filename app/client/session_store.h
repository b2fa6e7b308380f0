// The stored sign-in session of each user: session id, refresh token and the
// last access token with its expiry, one keychain item per user id under the
// service "org.kandro.session"; plus the app version last reported to the
// identity service for the user (a user setting).
//
// All operations are synchronous and report no errors: a failed or damaged
// read gives nothing, a failed write leaves the store as it was.
//
// Thread safety: no state of its own beyond what it is given; safe from any
// thread because the KeychainStore is and each call opens its own QSettings.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QSettings>
#include <QString>

#include "app/platform/keychain_store.h"

namespace kandro::app {

using WallTime = std::chrono::system_clock::time_point;

class SessionStore {
 public:
  static constexpr const char* kService = "org.kandro.session";

  struct Credentials {
    QString sessionID;
    QString refreshToken;
  };
  struct Access {
    QString accessToken;
    WallTime expiresAt;
  };
  struct AnySession {
    QString userId;
    QString sessionID;
    QString refreshToken;
  };

  using SettingsFactory = std::function<std::unique_ptr<QSettings>()>;
  using VersionSource = std::function<QString()>;

  // Defaults: the user settings file and QCoreApplication::applicationVersion().
  explicit SessionStore(std::shared_ptr<KeychainStore> keychain, SettingsFactory userSettings = {},
                        VersionSource appVersion = {});

  void save(const QString& sessionID, const QString& refreshToken, const QString& userId,
            const std::optional<QString>& accessToken = std::nullopt,
            std::optional<WallTime> accessExpiresAt = std::nullopt) const;
  std::optional<Access> loadAccess(const QString& userId) const;
  std::optional<Credentials> credentials(const QString& userId) const;
  std::optional<AnySession> load() const;
  void clear(const QString& userId) const;

  std::optional<QString> reportedVersion(const QString& userId) const;
  void markVersionReported(const QString& userId) const;
  // The running app's short version ("" when it has none).
  QString appVersion() const;

 private:
  std::shared_ptr<KeychainStore> keychain_;
  SettingsFactory userSettings_;
  VersionSource appVersion_;
};

// The "user_id" claim of a JWT-shaped access token, or nothing.
std::optional<QString> userIDFromAccessToken(const QString& token);

}  // namespace kandro::app

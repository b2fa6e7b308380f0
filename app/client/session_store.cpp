#include "app/client/session_store.h"

#include <cmath>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/platform/app_paths.h"
#include "app/platform/qt_json_reader.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

// The stored record, decoded; nothing when the JSON or a required key is bad.
struct Record {
  QString sessionID;
  QString refreshToken;
  std::optional<QString> accessToken;
  std::optional<double> accessExpiresAt;
};

// A session record holds an id and two tokens, a few KiB at most; so does the
// claims part of an access token.
constexpr kandro::json::Limits kSessionRecordLimits{kandro::json::kMaxDepth, size_t{1} << 20};

std::optional<Record> decodeRecord(const QByteArray& bytes) {
  const std::optional<QJsonDocument> doc = readQtJson(bytes, kSessionRecordLimits);
  if (!doc || !doc->isObject()) {
    return std::nullopt;
  }
  const QJsonObject o = doc->object();
  const QJsonValue sid = o.value("sessionID");
  const QJsonValue rt = o.value("refreshToken");
  if (!sid.isString() || !rt.isString()) {
    return std::nullopt;
  }
  Record r{sid.toString(), rt.toString(), std::nullopt, std::nullopt};
  if (o.contains("accessToken")) {
    if (!o.value("accessToken").isString()) {
      return std::nullopt;
    }
    r.accessToken = o.value("accessToken").toString();
  }
  if (o.contains("accessExpiresAt")) {
    if (!o.value("accessExpiresAt").isDouble()) {
      return std::nullopt;
    }
    r.accessExpiresAt = o.value("accessExpiresAt").toDouble();
  }
  return r;
}

// The clock counts nanoseconds in 64 bits: about 292 years either side of
// 1970. An expiry beyond that is no time the clock can hold.
constexpr double kMaxEpochSeconds = 9.2e9;

WallTime fromEpochSeconds(double s) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(s)));
}

double toEpochSeconds(WallTime t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

SessionStore::SessionStore(std::shared_ptr<KeychainStore> keychain, SettingsFactory userSettings,
                           VersionSource appVersion)
    : keychain_(std::move(keychain)),
      userSettings_(userSettings ? std::move(userSettings) : SettingsFactory(&openUserSettings)),
      appVersion_(appVersion ? std::move(appVersion) : VersionSource([] {
        return QCoreApplication::applicationVersion();
      })) {}

void SessionStore::save(const QString& sessionID, const QString& refreshToken,
                        const QString& userId, const std::optional<QString>& accessToken,
                        std::optional<WallTime> accessExpiresAt) const {
  if (userId.isEmpty() || sessionID.isEmpty() || refreshToken.isEmpty()) {
    return;
  }
  QJsonObject o;
  o.insert("sessionID", sessionID);
  o.insert("refreshToken", refreshToken);
  if (accessToken) {
    o.insert("accessToken", *accessToken);
  }
  if (accessExpiresAt) {
    o.insert("accessExpiresAt", toEpochSeconds(*accessExpiresAt));
  }
  (void)keychain_->write(kService, userId, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<SessionStore::Access> SessionStore::loadAccess(const QString& userId) const {
  if (userId.isEmpty()) {
    return std::nullopt;
  }
  auto bytes = keychain_->read(kService, userId);
  if (!bytes) {
    return std::nullopt;
  }
  auto r = decodeRecord(*bytes);
  if (!r || !r->accessToken || r->accessToken->isEmpty() || !r->accessExpiresAt ||
      !std::isfinite(*r->accessExpiresAt) || std::abs(*r->accessExpiresAt) > kMaxEpochSeconds) {
    return std::nullopt;
  }
  return Access{*r->accessToken, fromEpochSeconds(*r->accessExpiresAt)};
}

std::optional<SessionStore::Credentials> SessionStore::credentials(const QString& userId) const {
  if (userId.isEmpty()) {
    return std::nullopt;
  }
  auto bytes = keychain_->read(kService, userId);
  if (!bytes) {
    return std::nullopt;
  }
  auto r = decodeRecord(*bytes);
  if (!r) {
    return std::nullopt;
  }
  return Credentials{r->sessionID, r->refreshToken};
}

std::optional<SessionStore::AnySession> SessionStore::load() const {
  auto item = keychain_->readAny(kService);
  if (!item || item->first.isEmpty()) {
    return std::nullopt;
  }
  auto r = decodeRecord(item->second);
  if (!r) {
    return std::nullopt;
  }
  return AnySession{item->first, r->sessionID, r->refreshToken};
}

void SessionStore::clear(const QString& userId) const {
  if (userId.isEmpty()) {
    return;
  }
  keychain_->remove(kService, userId);
}

std::optional<QString> SessionStore::reportedVersion(const QString& userId) const {
  auto settings = userSettings_();
  const QVariant v = settings->value(app::stored::kReportedVersion.keyFor(userId));
  if (!v.isValid()) {
    return std::nullopt;
  }
  return v.toString();
}

void SessionStore::markVersionReported(const QString& userId) const {
  auto settings = userSettings_();
  settings->setValue(app::stored::kReportedVersion.keyFor(userId), appVersion());
  settings->sync();
}

QString SessionStore::appVersion() const { return appVersion_(); }

std::optional<QString> userIDFromAccessToken(const QString& token) {
  const QStringList pieces = token.split(u'.', Qt::SkipEmptyParts);
  if (pieces.size() != 3) {
    return std::nullopt;
  }
  QString middle = pieces[1];
  middle.replace(u'-', u'+').replace(u'_', u'/');
  while (middle.size() % 4 != 0) {
    middle.append(u'=');
  }
  auto decoded =
      QByteArray::fromBase64Encoding(middle.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    return std::nullopt;
  }
  const std::optional<QJsonDocument> doc = readQtJson(*decoded, kSessionRecordLimits);
  if (!doc || !doc->isObject()) {
    return std::nullopt;
  }
  const QJsonValue id = doc->object().value("user_id");
  if (!id.isString() || id.toString().isEmpty()) {
    return std::nullopt;
  }
  return id.toString();
}

}  // namespace kandro::app

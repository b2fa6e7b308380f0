#include "app/client/identity_service.h"

#include <future>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <openssl/rand.h>

#include "app/client/connection_rules.h"
#include "app/client/device_label.h"
#include "app/client/sdk_strings.h"
#include "app/platform/app_paths.h"
#include "app/platform/qt_json_reader.h"
#include "app/platform/stored_settings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// The identity service answers in one frame.
constexpr kandro::json::Limits kIdentityReplyLimits = kandro::json::kDefaultLimits;

// The identity queue: one worker, exchanges one after another. Made on first
// use and kept for the process (an idle worker ends by itself).
QThreadPool& identityQueue() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(1);
    p->setObjectName(QStringLiteral("org.kandro.identity"));
    return p;
  }();
  return *pool;
}

thread_local bool onIdentityQueue = false;

QByteArray takeSdkText(char* s) {
  QByteArray out = s != nullptr ? QByteArray(s) : QByteArray();
  Kandro_FreeString(s);
  return out;
}

// A mutable NUL-terminated copy for the C interface, which takes char*.
std::optional<int64_t> integerOf(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (d != static_cast<double>(static_cast<int64_t>(d))) return std::nullopt;
  return static_cast<int64_t>(d);
}

std::optional<QString> stringOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QString trimBlanks(const QString& s) {
  qsizetype from = 0, to = s.size();
  while (from < to && (s[from] == u' ' || s[from] == u'\t')) ++from;
  while (to > from && (s[to - 1] == u' ' || s[to - 1] == u'\t')) --to;
  return s.mid(from, to - from);
}

// The exchange itself, on the identity queue.
Result<QJsonObject> exchange(const IdentityService::Target& target, int64_t timeoutMs,
                             const std::optional<QString>& deviceLabel,
                             const IdentityService::Step& step) {
  const QByteArray doc = IdentityService::dialConfiguration(target, timeoutMs, deviceLabel,
                                                            IdentityService::deviceSecret());
  std::vector<char> dial(doc.begin(), doc.end());
  dial.push_back('\0');
  const unsigned long long handle = Kandro_IdentityDial(dial.data());
  if (handle == 0) {
    QByteArray detail = takeSdkText(Kandro_IdentityLastError());
    if (detail.isEmpty()) detail = "unknown error";
    return IdentityError::dialFailed(detail.toStdString());
  }
  char* raw = step ? step(handle) : nullptr;
  if (raw == nullptr) {
    (void)Kandro_IdentityClose(handle);
    return IdentityError::badResponse();
  }
  const QByteArray reply = takeSdkText(raw);
  if (identityReplyRequestsWipe(reply)) {
    // The chat view model wipes the device at its next resume and clears it.
    stored::write(*openUserSettings(), stored::kRemoteWipePending, true);
  }
  Result<QJsonObject> decoded = IdentityService::decodeReply(reply);
  (void)Kandro_IdentityClose(handle);
  return decoded;
}

}  // namespace

bool identityReplyRequestsWipe(const QByteArray& reply) {
  const std::optional<QJsonDocument> doc = readQtJson(reply, kIdentityReplyLimits);
  if (!doc || !doc->isObject()) return false;
  const QJsonObject o = doc->object();
  const QJsonValue error = o.value(QLatin1String("error"));
  if (!error.isString() || error.toString() != QLatin1String("session_revoked")) return false;
  const QJsonValue wipe = o.value(QLatin1String("wipe"));
  return wipe.isBool() && wipe.toBool();
}

DeviceSecret::DeviceSecret(std::shared_ptr<KeychainStore> keychain)
    : keychain_(std::move(keychain)) {}

QString DeviceSecret::value() {
  std::lock_guard lock(mu_);
  if (!held_.isEmpty()) return held_;
  const QString service = QLatin1String(kService), account = QLatin1String(kAccount);
  if (keychain_) {
    if (auto stored = keychain_->read(service, account)) {
      const QString text = QString::fromUtf8(*stored);
      if (!text.isEmpty()) {
        held_ = text;
        return held_;
      }
    }
  }
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  const QByteArray encoded =
      QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  if (!keychain_ || !keychain_->write(service, account, encoded)) return {};
  held_ = QString::fromLatin1(encoded);
  return held_;
}

QByteArray IdentityService::dialConfiguration(const Target& target, int64_t timeoutMs,
                                              const std::optional<QString>& deviceLabel,
                                              const QString& deviceSecret) {
  QJsonObject dial{{"addr", target.addr},
                   {"mode", target.mode},
                   {"insecure", target.insecure},
                   {"timeout_ms", static_cast<qint64>(timeoutMs)},
                   {"device_secret", deviceSecret}};
  if (deviceLabel) {
    dial.insert("device_label", *deviceLabel);
    dial.insert("platform", QLatin1String(kPlatform));
    dial.insert("app_version", appVersion());
  }
  return QJsonDocument(dial).toJson(QJsonDocument::Compact);
}

Result<QJsonObject> IdentityService::decodeReply(const QByteArray& reply) {
  const std::optional<QJsonDocument> doc = readQtJson(reply, kIdentityReplyLimits);
  if (!doc || !doc->isObject()) {
    return IdentityError::badResponse();
  }
  QJsonObject o = doc->object();
  const QJsonValue error = o.value(QLatin1String("error"));
  if (error.isString()) {
    return IdentityError::server(error.toString().toStdString(),
                                 integerOf(o.value(QLatin1String("retry_after"))));
  }
  return o;
}

void IdentityService::enqueue(std::function<void()> job) {
  identityQueue().start([job = std::move(job)] {
    onIdentityQueue = true;
    job();
    onIdentityQueue = false;
  });
}

IdentityService::Target IdentityService::savedTarget() {
  const SavedConnection saved = readSavedConnection(*openUserSettings());
  Target target;
  target.addr = saved.addr;
  target.insecure = saved.skipTls;
  target.mode = QStringLiteral("auto");
  return target;
}

Result<QJsonObject> IdentityService::run(const Target& target, int64_t timeoutMs,
                                         const std::optional<QString>& deviceLabel, Step step) {
  // An operation already on the queue (onQueue) runs its exchange in place.
  if (onIdentityQueue) return exchange(target, timeoutMs, deviceLabel, step);
  // The job owns its promise: the caller may return as soon as the value is
  // set, while set_value is still finishing.
  auto done = std::make_shared<std::promise<Result<QJsonObject>>>();
  auto outcome = done->get_future();
  enqueue([done, target, timeoutMs, deviceLabel, step = std::move(step)] {
    done->set_value(exchange(target, timeoutMs, deviceLabel, step));
  });
  return outcome.get();
}

void IdentityService::runAsync(const Target& target, int64_t timeoutMs,
                               const std::optional<QString>& deviceLabel, Step step,
                               QObject* context, std::function<void(Result<QJsonObject>)> done) {
  onQueue<Result<QJsonObject>>(
      [target, timeoutMs, deviceLabel, step = std::move(step)] {
        return exchange(target, timeoutMs, deviceLabel, step);
      },
      context, std::move(done));
}

IdentityService::Step IdentityService::registerSubmitEmail(const QString& username,
                                                           const QString& email) {
  return [username, email](unsigned long long h) {
    auto u = cstr(username), e = cstr(email), t = cstr(QLatin1String(kAcceptedTermsVersion));
    return Kandro_IdentityRegisterSubmitEmailTerms(h, u.data(), e.data(), t.data());
  };
}

IdentityService::Step IdentityService::registerConfirm(const QString& codeword,
                                                       const QString& token,
                                                       const QString& username) {
  return [codeword, token, username](unsigned long long h) {
    auto t = cstr(token);
    if (codeword.isEmpty()) return Kandro_IdentityRegisterConfirm(h, t.data());
    auto u = cstr(username), c = cstr(codeword);
    return Kandro_IdentityRegisterConfirmWithCodeword(h, t.data(), u.data(), c.data());
  };
}

IdentityService::Step IdentityService::loginFrom(const QString& username, const QString& password,
                                                 const QString& deviceLabel) {
  return [username, password, deviceLabel](unsigned long long h) {
    auto u = cstr(username), p = cstr(password), l = cstr(deviceLabel);
    auto platform = cstr(QLatin1String(kPlatform)), version = cstr(appVersion());
    return Kandro_IdentityLoginFrom(h, u.data(), p.data(), l.data(), platform.data(),
                                    version.data());
  };
}

IdentityService::Step IdentityService::recoverByEmail(const QString& email) {
  return [email](unsigned long long h) {
    auto e = cstr(email);
    return Kandro_IdentityRecoverByEmail(h, e.data());
  };
}

IdentityService::Step IdentityService::recoverByCodeword(const QString& username,
                                                         const QString& codeword) {
  return [username, codeword](unsigned long long h) {
    auto u = cstr(username), c = cstr(codeword);
    return Kandro_IdentityRecoverByCodeword(h, u.data(), c.data());
  };
}

IdentityService::Step IdentityService::refresh(const QString& sessionID,
                                               const QString& refreshToken) {
  return [sessionID, refreshToken](unsigned long long h) {
    auto s = cstr(sessionID), r = cstr(refreshToken);
    return Kandro_IdentityRefresh(h, s.data(), r.data());
  };
}

IdentityService::Step IdentityService::changeEmailConfirm(const QString& token) {
  return [token](unsigned long long h) {
    auto t = cstr(token);
    return Kandro_IdentityChangeEmailConfirm(h, t.data());
  };
}

std::optional<IdentityService::LoginResult> IdentityService::loginResult(const QJsonObject& reply) {
  auto session = stringOf(reply, "session_id"), access = stringOf(reply, "access_token"),
       refresh = stringOf(reply, "refresh_token");
  auto expires = integerOf(reply.value(QLatin1String("expires_in")));
  if (!session || !access || !refresh || !expires) return std::nullopt;
  return LoginResult{*session, *access, *refresh, *expires};
}

std::optional<IdentityService::RegistrationResult> IdentityService::registrationResult(
    const QJsonObject& reply, const QString& codeword) {
  auto user = stringOf(reply, "username"), password = stringOf(reply, "password");
  if (!user || !password) return std::nullopt;
  std::optional<QString> phrase = stringOf(reply, "codeword");
  if (!phrase) {
    if (codeword.isEmpty()) return std::nullopt;
    phrase = trimBlanks(codeword);
  }
  auto session = stringOf(reply, "session_id"), access = stringOf(reply, "access_token"),
       refresh = stringOf(reply, "refresh_token");
  if (!session || !access || !refresh) return std::nullopt;
  return RegistrationResult{*user, *password, *phrase, *session, *access, *refresh};
}

std::optional<IdentityService::RefreshResult> IdentityService::refreshResult(
    const QJsonObject& reply) {
  auto access = stringOf(reply, "access_token"), refresh = stringOf(reply, "refresh_token");
  auto expires = integerOf(reply.value(QLatin1String("expires_in")));
  if (!access || !refresh || !expires) return std::nullopt;
  return RefreshResult{*access, *refresh, *expires};
}

bool IdentityService::isEmailChanged(const QJsonObject& reply) {
  return stringOf(reply, "status") == QStringLiteral("email_changed");
}

bool IdentityService::isConfirmationSent(const QJsonObject& reply) {
  return stringOf(reply, "status") == QStringLiteral("confirmation_sent");
}

bool IdentityService::isRecoveryLinkSent(const QJsonObject& reply) {
  return stringOf(reply, "status") == QStringLiteral("recovery_link_sent");
}

std::optional<bool> IdentityService::isAvailable(const QJsonObject& reply) {
  const QJsonValue v = reply.value(QLatin1String("available"));
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

Result<int64_t> IdentityService::logoutConfirm(const QString& token, const Target& target) {
  Result<QJsonObject> reply = run(target, kTimeoutMs, std::nullopt, [token](unsigned long long h) {
    auto t = cstr(token);
    return Kandro_IdentityLogoutConfirm(h, t.data());
  });
  if (!reply.ok()) return reply.error();
  if (stringOf(*reply, "status") != QStringLiteral("done")) return IdentityError::badResponse();
  return integerOf(reply->value(QLatin1String("ended"))).value_or(0);
}

Result<bool> IdentityService::checkUsername(const QString& username, const Target& target) {
  Result<QJsonObject> reply =
      run(target, kTimeoutMs, std::nullopt, [username](unsigned long long h) {
        auto u = cstr(username);
        return Kandro_IdentityRegisterCheckUsername(h, u.data());
      });
  if (!reply.ok()) return reply.error();
  const auto reason = stringOf(*reply, "reason");
  if (reason == QStringLiteral("not_allowed")) return IdentityError::server("username_not_allowed");
  if (reason == QStringLiteral("reserved")) return IdentityError::server("username_reserved");
  if (auto available = isAvailable(*reply)) return *available;
  return IdentityError::badResponse();
}

Result<IdentityService::RegistrationResult> IdentityService::recoveryRedeem(
    const QString& token, const Target& target, const QString& deviceLabel) {
  Result<QJsonObject> reply = run(target, kTimeoutMs, deviceLabel, [token](unsigned long long h) {
    auto t = cstr(token);
    return Kandro_IdentityRecoveryRedeem(h, t.data());
  });
  if (!reply.ok()) return reply.error();
  // A single blank: a reply without "codeword" gives an empty phrase.
  if (auto result = registrationResult(*reply, QStringLiteral(" "))) return *result;
  return IdentityError::badResponse();
}

QString IdentityService::deviceSecret() {
  static DeviceSecret secret(defaultKeychainStore());
  return secret.value();
}

QString IdentityService::appVersion() { return QCoreApplication::applicationVersion(); }

QString IdentityService::deviceLabel() { return app::deviceLabel(); }

const QStringList& IdentityService::recoveryPhraseWords() {
  static const QStringList words = [] {
    QStringList out;
    char* raw = Kandro_RecoveryPhraseWords();
    if (raw == nullptr) return out;
    // 2048 words of the SDK's own list.
    const std::optional<QJsonDocument> doc =
        readQtJson(takeSdkText(raw), kandro::json::kDefaultLimits);
    if (!doc) return out;
    for (const QJsonValue& v : doc->array()) {
      if (!v.isString()) return QStringList();
      out << v.toString();
    }
    return out;
  }();
  return words;
}

QString IdentityService::newCodeword() {
  return QString::fromUtf8(takeSdkText(Kandro_NewCodeword()));
}

}  // namespace kandro::app

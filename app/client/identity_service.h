// `IdentityService`: the app's one road to the identity service. Sign-in,
// token refresh, registration, the user-name check, e-mail change and log-out
// confirmations and account recovery each open one short-lived identity
// connection, run one step on it, close it and hand back the reply object or
// an IdentityError.
//
// Every exchange of the process runs on one serial worker thread (the
// identity queue): `run` blocks its caller until the exchange is over and
// must not be called on the main thread; `runAsync` queues the exchange and
// delivers the outcome on the main thread to a main-thread QObject context.
//
// It also owns the device secret (made once per installation, kept in the
// keychain under "org.kandro.identity"/"device_secret"), the app version sent
// with exchanges that open a session, and the recovery-phrase word list.
//
// Thread safety: every member may be called from any thread except where a
// comment says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/client/identity_error.h"
#include "app/platform/keychain_store.h"
#include "internal/errors/result.h"

namespace kandro::app {

// Whether an identity reply orders this device to erase its data: a JSON
// object whose "error" is "session_revoked" and whose "wipe" is true. False
// for anything else, text that is not JSON included.
bool identityReplyRequestsWipe(const QByteArray& reply);

// The device secret: 32 random bytes in URL-safe Base64 without padding (43
// characters), read from or added to `keychain` once and then held. An empty
// answer (keychain or random source failed) is not held, so the next call
// tries again. Thread safety: any thread; one lock makes read-or-create
// atomic.
class DeviceSecret {
 public:
  explicit DeviceSecret(std::shared_ptr<KeychainStore> keychain);
  QString value();

  static constexpr const char* kService = "org.kandro.identity";
  static constexpr const char* kAccount = "device_secret";

 private:
  std::mutex mu_;
  std::shared_ptr<KeychainStore> keychain_;
  QString held_;
};

class IdentityService {
 public:
  // The credentials of a new account (or one taken over by recovery).
  struct RegistrationResult {
    QString username, password, codeword, sessionID, accessToken, refreshToken;
  };
  struct LoginResult {
    QString sessionID, accessToken, refreshToken;
    int64_t expiresIn = 0;
  };
  struct RefreshResult {
    QString accessToken, refreshToken;
    int64_t expiresIn = 0;
  };
  // Where an exchange goes: the saved server address, the skip-TLS choice and
  // the transport mode (always "auto" in the app).
  struct Target {
    QString addr;
    bool insecure = false;
    QString mode = QStringLiteral("auto");
  };
  // The request of one exchange: takes the identity handle, returns the SDK's
  // reply text (owned by the caller, freed by `run`), or null.
  using Step = std::function<char*(unsigned long long handle)>;

  static constexpr int64_t kTimeoutMs = 20000;
  // The saved server address (the service's host when none is saved) and
  // skip-TLS choice, with the transport mode "auto".
  static Target savedTarget();
  static constexpr int64_t kEmailTimeoutMs = 75000;
  // The terms version a registration accepts.
  static constexpr const char* kAcceptedTermsVersion = "2026-10-04";
  // The platform named to the service; a desktop one.
  static constexpr const char* kPlatform = "linux";

  // The dial configuration document: "addr", "mode", "insecure",
  // "timeout_ms", "device_secret"; with a label also "device_label",
  // "platform" and "app_version".
  static QByteArray dialConfiguration(const Target& target, int64_t timeoutMs,
                                      const std::optional<QString>& deviceLabel,
                                      const QString& deviceSecret);
  // A reply text as the exchange reads it: a JSON object, or `server` for an
  // "error" string (with "retry_after" when an integer), else badResponse.
  static Result<QJsonObject> decodeReply(const QByteArray& reply);

  // One exchange on the identity queue; blocks. Not on the main thread.
  static Result<QJsonObject> run(const Target& target, int64_t timeoutMs,
                                 const std::optional<QString>& deviceLabel, Step step);
  // The same, queued; `done` runs on the main thread unless `context` (a
  // main-thread object) is gone by then.
  static void runAsync(const Target& target, int64_t timeoutMs,
                       const std::optional<QString>& deviceLabel, Step step, QObject* context,
                       std::function<void(Result<QJsonObject>)> done);
  // Runs `work` on the identity queue and `done` with its result on the main
  // thread unless `context` is gone, for operations made of an exchange and a
  // reader.
  template <typename R>
  static void onQueue(std::function<R()> work, QObject* context, std::function<void(R)> done);

  // The steps.
  static Step registerSubmitEmail(const QString& username, const QString& email);
  // A non-empty codeword confirms with it, an empty one with the token alone.
  static Step registerConfirm(const QString& codeword, const QString& token,
                              const QString& username);
  static Step loginFrom(const QString& username, const QString& password,
                        const QString& deviceLabel);
  static Step recoverByEmail(const QString& email);
  static Step recoverByCodeword(const QString& username, const QString& codeword);
  static Step refresh(const QString& sessionID, const QString& refreshToken);
  static Step changeEmailConfirm(const QString& token);

  // The reply readers.
  static std::optional<LoginResult> loginResult(const QJsonObject& reply);
  // "codeword" from the reply, else the caller's codeword when non-empty,
  // trimmed of spaces and tabs.
  static std::optional<RegistrationResult> registrationResult(const QJsonObject& reply,
                                                              const QString& codeword);
  static std::optional<RefreshResult> refreshResult(const QJsonObject& reply);
  static bool isEmailChanged(const QJsonObject& reply);
  static bool isConfirmationSent(const QJsonObject& reply);
  static bool isRecoveryLinkSent(const QJsonObject& reply);
  static std::optional<bool> isAvailable(const QJsonObject& reply);

  // The complete operations; block, not on the main thread.
  static Result<int64_t> logoutConfirm(const QString& token, const Target& target);
  // Reasons "not_allowed" and "reserved" fail as username_not_allowed and
  // username_reserved.
  static Result<bool> checkUsername(const QString& username, const Target& target);
  static Result<RegistrationResult> recoveryRedeem(const QString& token, const Target& target,
                                                   const QString& deviceLabel);

  // The device secret of this installation, over the default keychain store.
  static QString deviceSecret();
  // The application's version text ("" when none is set).
  static QString appVersion();
  // The host name, or "Linux" when the system gives none.
  static QString deviceLabel();
  // The phrase word list, loaded once; empty when the SDK gives none.
  static const QStringList& recoveryPhraseWords();
  // A fresh recovery phrase from the SDK; empty when it gives none.
  static QString newCodeword();

 private:
  static void enqueue(std::function<void()> job);
};

template <typename R>
void IdentityService::onQueue(std::function<R()> work, QObject* context,
                              std::function<void(R)> done) {
  QPointer<QObject> guard(context);
  enqueue([work = std::move(work), guard, done = std::move(done)] {
    auto result = std::make_shared<R>(work());
    // The context is looked at on the main thread only, where it lives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, result, done] {
          if (guard) done(std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace kandro::app

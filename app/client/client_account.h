// `ClientAccount`: the account requests of one KandroClient: the transport
// and its encrypted-hello settings, push registration, moderation and
// reports, sign-out, account deletion, e-mail and password changes, and the
// identity service's terms, sessions and remote sign-out. The app reaches
// them through this interface; the client's part is `SdkAccount`, over the C
// interface, and tests give a recording stand-in.
//
// Texts are passed exactly as given (UTF-8, unchanged). Strings answered are
// the SDK's text (none for NULL); ints are the SDK's status codes (0: queued
// or done). None throws or logs.
//
// Thread safety: every member may be called from any thread, on shared
// instances too. The identity service's calls block their caller and must not
// run on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

namespace kandro::app {

class ClientAccount {
 public:
  virtual ~ClientAccount() = default;

  // Identity-service calls: the service's JSON answer (errors included as
  // JSON), none when the SDK gave nothing. Each runs the blocking SDK call on
  // a thread of its own and waits for it.
  virtual std::optional<QString> terms(const QString& version) = 0;
  virtual std::optional<QString> sessions() = 0;
  virtual std::optional<QString> remoteLogout(const QString& requestJSON) = 0;

  virtual std::optional<std::string> activeTransport() = 0;
  virtual std::optional<std::string> exportECHConfig() = 0;
  virtual int registerPush(const std::string& platform, const std::string& environment,
                           const std::string& deviceToken, const std::string& voipToken,
                           const std::string& preferences, int dataOnly) = 0;
  virtual std::optional<std::string> moderationAccount() = 0;
  virtual std::optional<std::string> sendReport(const std::string& reportJSON) = 0;
  virtual int identityLogout(const std::string& sessionId) = 0;
  virtual int deleteAccount(int confirm) = 0;
  // Queue the e-mail change and the password reset, both proved with the
  // recovery phrase; 0 when the request went out. The answers come through
  // the handlers' email-changed and password-changed events.
  virtual int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) = 0;
  virtual int changePassword(const std::string& recoveryPhrase) = 0;
};

// The client's account part: each request reads the handle at the call.
class SdkAccount final : public ClientAccount {
 public:
  explicit SdkAccount(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  SdkAccount(const SdkAccount&) = delete;
  SdkAccount& operator=(const SdkAccount&) = delete;

  std::optional<QString> terms(const QString& version) override;
  std::optional<QString> sessions() override;
  std::optional<QString> remoteLogout(const QString& requestJSON) override;
  std::optional<std::string> activeTransport() override;
  std::optional<std::string> exportECHConfig() override;
  int registerPush(const std::string& platform, const std::string& environment,
                   const std::string& deviceToken, const std::string& voipToken,
                   const std::string& preferences, int dataOnly) override;
  std::optional<std::string> moderationAccount() override;
  std::optional<std::string> sendReport(const std::string& reportJSON) override;
  int identityLogout(const std::string& sessionId) override;
  int deleteAccount(int confirm) override;
  int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) override;
  int changePassword(const std::string& recoveryPhrase) override;

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app

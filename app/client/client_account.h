// `ClientAccount`: the account requests of one KandroClient, part of the
// client: the transport and its encrypted-hello settings, push registration,
// moderation and reports, sign-out, account deletion, e-mail and password
// changes, and the identity service's terms, sessions and remote sign-out.
//
// Texts are passed exactly as given (UTF-8, unchanged). Strings answered are
// the SDK's text (none for NULL); ints are the SDK's status codes (0: queued
// or done). Each reads the handle at the call and never throws or logs.
//
// Thread safety: every member may be called from any thread. The identity
// service's calls block their caller and must not run on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

namespace kandro::app {

class ClientAccount {
 public:
  explicit ClientAccount(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  ClientAccount(const ClientAccount&) = delete;
  ClientAccount& operator=(const ClientAccount&) = delete;

  // Identity-service calls: the service's JSON answer (errors included as
  // JSON), none when the SDK gave nothing. Each runs the blocking SDK call on
  // a thread of its own and waits for it.
  std::optional<QString> terms(const QString& version);
  std::optional<QString> sessions();
  std::optional<QString> remoteLogout(const QString& requestJSON);

  std::optional<std::string> activeTransport();
  std::optional<std::string> exportECHConfig();
  int registerPush(const std::string& platform, const std::string& environment,
                   const std::string& deviceToken, const std::string& voipToken,
                   const std::string& preferences, int dataOnly);
  std::optional<std::string> moderationAccount();
  std::optional<std::string> sendReport(const std::string& reportJSON);
  int identityLogout(const std::string& sessionId);
  int deleteAccount(int confirm);
  int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase);
  int changePassword(const std::string& recoveryPhrase);

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app

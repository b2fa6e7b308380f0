// `ChatClientAccount`: the session's account and service exports: the
// transport in use, the ECH configuration, push registration, moderation
// reports, signing out of the identity service, leaving end-to-end
// encryption, and deleting the account or changing its e-mail and password.
//
// Strings answered by the SDK are copied and released by the implementation;
// none stands for NULL. Calls block their caller and are made off the main
// thread, except where the view model says otherwise.
//
// Thread safety: implementations are safe from any thread, shared instances
// included.
#pragma once

#include <optional>
#include <string>

namespace kandro::chat {

class ChatClientAccount {
 public:
  virtual ~ChatClientAccount() = default;

  virtual std::optional<std::string> activeTransport() = 0;
  virtual std::optional<std::string> exportECHConfig() = 0;
  virtual int registerPush(const std::string& platform, const std::string& environment,
                           const std::string& deviceToken, const std::string& voipToken,
                           const std::string& preferences, int dataOnly) = 0;
  virtual std::optional<std::string> moderationAccount() = 0;
  virtual std::optional<std::string> sendReport(const std::string& reportJSON) = 0;
  virtual int identityLogout(const std::string& sessionId) = 0;
  virtual int e2eeLeave() = 0;
  virtual int deleteAccount(int confirm) = 0;
  // Queue the e-mail change and the password reset, both proved with the
  // recovery phrase; 0 when the request went out. The answers come through
  // the handlers' `onEmailChanged` and `onPasswordChanged`.
  virtual int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) = 0;
  virtual int changePassword(const std::string& recoveryPhrase) = 0;
};

}  // namespace kandro::chat

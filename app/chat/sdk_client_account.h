// `SdkClientAccount`: the session's account exports through the client wrapper's account and e2ee
// parts.
//
// Thread safety: as `ChatClientAccount`; the wrapper is safe from any thread.
#pragma once

#include "app/chat/chat_client_account.h"
#include "app/client/kandro_client.h"

namespace kandro::chat {

class SdkClientAccount : public ChatClientAccount {
 public:
  // `client` outlives this part.
  explicit SdkClientAccount(app::KandroClient& client) : client_(client) {}

  std::optional<std::string> activeTransport() override;
  std::optional<std::string> exportECHConfig() override;
  int registerPush(const std::string& platform, const std::string& environment,
                   const std::string& deviceToken, const std::string& voipToken,
                   const std::string& preferences, int dataOnly) override;
  std::optional<std::string> moderationAccount() override;
  std::optional<std::string> sendReport(const std::string& reportJSON) override;
  int identityLogout(const std::string& sessionId) override;
  int e2eeLeave() override;
  int deleteAccount(int confirm) override;
  int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) override;
  int changePassword(const std::string& recoveryPhrase) override;

 private:
  app::KandroClient& client_;
};

}  // namespace kandro::chat

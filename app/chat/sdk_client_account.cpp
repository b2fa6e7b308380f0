#include "app/chat/sdk_client_account.h"

namespace kandro::chat {

std::optional<std::string> SdkClientAccount::activeTransport() {
  return client_.account().activeTransport();
}

std::optional<std::string> SdkClientAccount::exportECHConfig() {
  return client_.account().exportECHConfig();
}

int SdkClientAccount::registerPush(const std::string& platform, const std::string& environment,
                                   const std::string& deviceToken, const std::string& voipToken,
                                   const std::string& preferences, int dataOnly) {
  return client_.account().registerPush(platform, environment, deviceToken, voipToken, preferences,
                                        dataOnly);
}

std::optional<std::string> SdkClientAccount::moderationAccount() {
  return client_.account().moderationAccount();
}

std::optional<std::string> SdkClientAccount::sendReport(const std::string& reportJSON) {
  return client_.account().sendReport(reportJSON);
}

int SdkClientAccount::identityLogout(const std::string& sessionId) {
  return client_.account().identityLogout(sessionId);
}

int SdkClientAccount::e2eeLeave() { return client_.e2ee().leave() ? 1 : 0; }

int SdkClientAccount::deleteAccount(int confirm) {
  return client_.account().deleteAccount(confirm);
}

int SdkClientAccount::changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) {
  return client_.account().changeEmail(newEmail, recoveryPhrase);
}

int SdkClientAccount::changePassword(const std::string& recoveryPhrase) {
  return client_.account().changePassword(recoveryPhrase);
}

}  // namespace kandro::chat

// The account requests, passed to the C interface with the caller's bytes
// unchanged.
#include "app/client/client_account.h"

#include <functional>
#include <future>
#include <utility>

#include "app/client/sdk_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// Runs a blocking identity-service call on a thread of its own and waits for
// it, so that the caller's thread never runs the SDK call itself.
std::optional<QString> detached(std::function<char*()> call) {
  return std::async(std::launch::async, [call = std::move(call)] { return takeText(call()); })
      .get();
}

}  // namespace

std::optional<QString> SdkAccount::terms(const QString& version) {
  const unsigned long long h = handle_.load();
  return detached(
      [h, text = version.toStdString()]() mutable { return Kandro_Terms(h, text.data()); });
}

std::optional<QString> SdkAccount::sessions() {
  const unsigned long long h = handle_.load();
  return detached([h] { return Kandro_Sessions(h); });
}

std::optional<QString> SdkAccount::remoteLogout(const QString& requestJSON) {
  const unsigned long long h = handle_.load();
  return detached([h, text = requestJSON.toStdString()]() mutable {
    return Kandro_RemoteLogout(h, text.data());
  });
}

std::optional<std::string> SdkAccount::activeTransport() {
  return takeString(Kandro_GetActiveTransport(handle_.load()));
}

std::optional<std::string> SdkAccount::exportECHConfig() {
  return takeString(Kandro_ExportECHConfig(handle_.load()));
}

int SdkAccount::registerPush(const std::string& platform, const std::string& environment,
                             const std::string& deviceToken, const std::string& voipToken,
                             const std::string& preferences, int dataOnly) {
  auto a = cstr(platform), b = cstr(environment), c = cstr(deviceToken), d = cstr(voipToken),
       e = cstr(preferences);
  return Kandro_RegisterPush(handle_.load(), a.data(), b.data(), c.data(), d.data(), e.data(),
                             dataOnly);
}

std::optional<std::string> SdkAccount::moderationAccount() {
  return takeString(Kandro_ModerationAccount(handle_.load()));
}

std::optional<std::string> SdkAccount::sendReport(const std::string& reportJSON) {
  auto a = cstr(reportJSON);
  return takeString(Kandro_SendReport(handle_.load(), a.data()));
}

int SdkAccount::identityLogout(const std::string& sessionId) {
  auto a = cstr(sessionId);
  return Kandro_IdentityLogout(handle_.load(), a.data());
}

int SdkAccount::deleteAccount(int confirm) { return Kandro_DeleteAccount(handle_.load(), confirm); }

int SdkAccount::changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) {
  auto a = cstr(newEmail), b = cstr(recoveryPhrase);
  return Kandro_ChangeEmail(handle_.load(), a.data(), b.data());
}

int SdkAccount::changePassword(const std::string& recoveryPhrase) {
  auto a = cstr(recoveryPhrase);
  return Kandro_ChangePassword(handle_.load(), a.data());
}

}  // namespace kandro::app

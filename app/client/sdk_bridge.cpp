#include "app/client/sdk_bridge.h"

#include <string>
#include <vector>

#include "app/client/identity_service.h"
#include "app/client/sdk_strings.h"
#include "app/platform/app_language.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// A mutable copy of a string for the C interface, which takes char*.
}  // namespace

void setSdkLanguage(const QString& code) {
  QByteArray utf8 = code.toUtf8();
  Kandro_SetLanguage(utf8.data());
}

int searchUsers(std::int64_t handle, const std::string& query) {
  auto q = cstr(query);
  return Kandro_SearchUsers(static_cast<unsigned long long>(handle), q.data());
}

bool groupsSupported(std::int64_t handle) {
  return Kandro_GroupsSupported(static_cast<unsigned long long>(handle)) == 1;
}

bool encryptedGroupsSupported(std::int64_t handle) {
  return Kandro_EncryptedGroupsSupported(static_cast<unsigned long long>(handle)) == 1;
}

void networkAvailable(std::int64_t handle) {
  Kandro_NetworkAvailable(static_cast<unsigned long long>(handle));
}

void tellSdkLanguage() {
  QString code = localizedBundle().code;
  if (code.isEmpty()) code = QStringLiteral("en");
  QByteArray utf8 = code.toUtf8();
  Kandro_SetLanguage(utf8.data());
}

Result<QJsonObject> refreshOverIdentityService(const SessionRefresher::RefreshRequest& request) {
  return IdentityService::run({request.addr, request.insecure, request.mode}, request.timeoutMs,
                              request.deviceLabel,
                              IdentityService::refresh(request.sessionID, request.refreshToken));
}

}  // namespace kandro::app

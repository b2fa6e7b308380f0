#include "app/client/sdk_bridge.h"

#include <string>
#include <vector>

#include <QJsonDocument>

#include "app/client/app_language.h"
#include "app/client/app_paths.h"
#include "app/client/identity_error.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

QByteArray takeSdkText(char* s) {
  QByteArray out = s != nullptr ? QByteArray(s) : QByteArray();
  Kandro_FreeString(s);
  return out;
}

// A mutable copy of a string for the C interface, which takes char*.
std::vector<char> cstr(const std::string& s) {
  std::vector<char> out(s.begin(), s.end());
  out.push_back('\0');
  return out;
}

}  // namespace

void setSdkLanguage(const QString& code) {
  QByteArray utf8 = code.toUtf8();
  Kandro_SetLanguage(utf8.data());
}

int searchUsers(std::int64_t handle, const std::string& query) {
  auto q = cstr(query);
  return Kandro_SearchUsers(static_cast<unsigned long long>(handle), q.data());
}

void networkAvailable(std::int64_t handle) {
  Kandro_NetworkAvailable(static_cast<unsigned long long>(handle));
}

Result<std::string> identityLogin(const std::string& dialDocument, const std::string& userId,
                                  const std::string& password, const std::string& deviceLabel) {
  auto doc = cstr(dialDocument);
  const unsigned long long ih = Kandro_IdentityDial(doc.data());
  if (ih == 0) {
    char* reason = Kandro_IdentityLastError();
    std::string text = reason != nullptr ? std::string(reason) : std::string();
    Kandro_FreeString(reason);
    return IdentityError::dialFailed(text);
  }
  auto user = cstr(userId), pass = cstr(password), label = cstr(deviceLabel);
  char* reply = Kandro_IdentityLogin(ih, user.data(), pass.data(), label.data());
  std::string answer = reply != nullptr ? std::string(reply) : std::string();
  Kandro_FreeString(reply);
  (void)Kandro_IdentityClose(ih);
  return answer;
}

void tellSdkLanguage() {
  QString code = localizedBundle().code;
  if (code.isEmpty()) code = QStringLiteral("en");
  QByteArray utf8 = code.toUtf8();
  Kandro_SetLanguage(utf8.data());
}

Result<QJsonObject> refreshOverIdentityService(const SessionRefresher::RefreshRequest& request) {
  const QJsonObject dial{{"addr", request.addr},
                         {"mode", request.mode},
                         {"insecure", request.insecure},
                         {"timeout_ms", request.timeoutMs},
                         {"device_label", request.deviceLabel}};
  QByteArray dialDoc = QJsonDocument(dial).toJson(QJsonDocument::Compact);
  const unsigned long long ih = Kandro_IdentityDial(dialDoc.data());
  if (ih == 0) {
    return IdentityError::dialFailed(takeSdkText(Kandro_IdentityLastError()).toStdString());
  }
  QByteArray session = request.sessionID.toUtf8();
  QByteArray refresh = request.refreshToken.toUtf8();
  const QByteArray answer = takeSdkText(Kandro_IdentityRefresh(ih, session.data(), refresh.data()));
  (void)Kandro_IdentityClose(ih);

  const QJsonDocument doc = QJsonDocument::fromJson(answer);
  if (!doc.isObject()) return IdentityError::badResponse();
  const QJsonObject obj = doc.object();
  const QJsonValue error = obj.value("error");
  if (error.isString() && !error.toString().isEmpty()) {
    std::optional<int64_t> retryAfter;
    const QJsonValue ra = obj.value("retry_after");
    if (ra.isDouble()) retryAfter = static_cast<int64_t>(ra.toDouble());
    // A session ended from another device with the order to erase: the flag
    // outlives this run, and the next resume wipes the device before anything.
    if (error.toString() == kSessionRevokedCode && obj.value("wipe").toBool()) {
      openUserSettings()->setValue("kandro_remote_wipe_pending", true);
    }
    return IdentityError::server(error.toString().toStdString(), retryAfter);
  }
  return obj;
}

}  // namespace kandro::app

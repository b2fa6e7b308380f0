#include "app/chat/sdk_chat_client.h"

#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/client/identity_error.h"

#include "sdk/mobile/kandro.h"

namespace kandro::chat {
namespace {

// A mutable copy of a string for the C interface, which takes char*.
std::vector<char> cstr(const std::string& s) {
  std::vector<char> out(s.begin(), s.end());
  out.push_back('\0');
  return out;
}

// Copies and releases a string answered by the SDK; NULL gives none.
std::optional<std::string> take(char* s) {
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

}  // namespace

SdkChatClient::SdkChatClient(const ClientConfig& cfg) {
  app::KandroClient::Config c;
  c.addr = cfg.addr;
  c.token = cfg.token;
  c.mode = cfg.mode;
  c.insecure = cfg.insecure;
  c.downloadDir = cfg.downloadDir;
  c.autoDownload = cfg.autoDownload;
  c.debug = cfg.debug;
  c.userId = cfg.userId;
  c.echConfig = cfg.echConfig;
  client_ = std::make_shared<app::KandroClient>(c);
}

void SdkChatClient::setHandlers(ClientHandlers h) {
  client_->setOnECHBlocked(h.onECHBlocked);
  client_->setTokenProvider(h.tokenProvider);
  client_->setOnLog(h.onLog);
  client_->setOnConnect(h.onConnect);
  client_->setOnDisconnect(h.onDisconnect);
  client_->setOnFileReceived(h.onFileReceived);
  client_->setOnProgress(h.onProgress);
  client_->setOnFileCancel(h.onFileCancel);
  if (h.onPasswordChanged) {
    client_->setOnPasswordChanged([fn = h.onPasswordChanged](const std::optional<QString>& access,
                                                             const std::optional<QString>& refresh,
                                                             int64_t expiresIn,
                                                             const std::optional<QString>& error) {
      fn(access, refresh, static_cast<int>(expiresIn), error);
    });
  }
  client_->setOnEmailChanged(h.onEmailChanged);
}

void SdkChatClient::setOnPushRegistered(std::function<void(QString, QString)> fn) {
  client_->setOnPushRegistered(
      [fn](const QString& status, const QString& error) { fn(status, error); });
}

void SdkChatClient::setOnAccountDeleted(std::function<void(QString)> fn) {
  client_->setOnAccountDeleted([fn](const QString& status) { fn(status); });
}

Result<bool> SdkChatClient::connect() {
  Status st = client_->connect();
  if (!st.ok()) return st;
  return true;
}

void SdkChatClient::close(std::function<void()> completion) {
  client_->close(std::move(completion));
}

std::int64_t SdkChatClient::handle() const { return static_cast<std::int64_t>(client_->handle()); }

void SdkChatClient::setPersistDedupOnClose(bool persist) {
  client_->setPersistDedupOnClose(persist);
}

std::optional<std::string> SdkChatClient::sendTextMessage(const std::string& to,
                                                          const std::string& text,
                                                          const std::string& wireId) {
  auto a = cstr(to), b = cstr(text), c = cstr(wireId);
  return take(Kandro_SendTextMessage(client_->handle(), a.data(), b.data(), c.data()));
}

std::optional<std::string> SdkChatClient::sendFormattedMessage(const std::string& to,
                                                               const std::string& wireId,
                                                               const std::string& text,
                                                               const std::string&) {
  // No formatted send in the C interface yet: the text goes out plain.
  return sendTextMessage(to, text, wireId);
}

std::optional<std::string> SdkChatClient::activeTransport() {
  return take(Kandro_GetActiveTransport(client_->handle()));
}

std::optional<std::string> SdkChatClient::exportECHConfig() {
  return take(Kandro_ExportECHConfig(client_->handle()));
}

int SdkChatClient::registerPush(const std::string& platform, const std::string& environment,
                                const std::string& deviceToken, const std::string& voipToken,
                                const std::string& preferences, int dataOnly) {
  auto a = cstr(platform), b = cstr(environment), c = cstr(deviceToken), d = cstr(voipToken),
       e = cstr(preferences);
  return Kandro_RegisterPush(client_->handle(), a.data(), b.data(), c.data(), d.data(), e.data(),
                             dataOnly);
}

std::optional<std::string> SdkChatClient::sendMessageEdit(const std::string& to,
                                                          const std::string& wireId,
                                                          const std::string& text) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(text);
  return take(Kandro_SendMessageEdit(client_->handle(), a.data(), b.data(), c.data()));
}

std::optional<std::string> SdkChatClient::sendFormattedEdit(const std::string& to,
                                                            const std::string& wireId,
                                                            const std::string& text,
                                                            const std::string&) {
  // No formatted edit in the C interface yet: the new text goes out plain.
  return sendMessageEdit(to, wireId, text);
}

std::optional<std::string> SdkChatClient::sendReaction(const std::string& to,
                                                       const std::string& wireId,
                                                       const std::string& emoji, bool remove,
                                                       bool received) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(emoji);
  return take(Kandro_SendReaction(client_->handle(), a.data(), b.data(), c.data(), remove ? 1 : 0,
                                  received ? 1 : 0));
}

int SdkChatClient::deleteMessage(const std::string& peer, const std::string& wireId,
                                 const std::string& scope) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(scope);
  return Kandro_DeleteMessage(client_->handle(), a.data(), b.data(), c.data());
}

int SdkChatClient::deleteMediaMessage(const std::string& peer, const std::string& wireId,
                                      const std::string& scope, const std::string& mediaType) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(scope), d = cstr(mediaType);
  return Kandro_DeleteMediaMessage(client_->handle(), a.data(), b.data(), c.data(), d.data());
}

std::optional<std::string> SdkChatClient::deleteGroupMessage(const std::string&,
                                                             const std::string&) {
  return std::nullopt;  // not offered by the C interface yet
}

int SdkChatClient::clearChat(const std::string& peer, const std::string& scope) {
  auto a = cstr(peer), b = cstr(scope);
  return Kandro_ClearChat(client_->handle(), a.data(), b.data());
}

std::optional<std::string> SdkChatClient::moderationAccount() {
  return take(Kandro_ModerationAccount(client_->handle()));
}

std::optional<std::string> SdkChatClient::sendReport(const std::string& reportJSON) {
  auto a = cstr(reportJSON);
  return take(Kandro_SendReport(client_->handle(), a.data()));
}

int SdkChatClient::identityLogout(const std::string& sessionId) {
  auto a = cstr(sessionId);
  return Kandro_IdentityLogout(client_->handle(), a.data());
}

int SdkChatClient::e2eeLeave() { return 0; }  // not offered by the C interface yet

int SdkChatClient::deleteAccount(int confirm) {
  return Kandro_DeleteAccount(client_->handle(), confirm);
}

int SdkChatClient::changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) {
  auto a = cstr(newEmail), b = cstr(recoveryPhrase);
  return Kandro_ChangeEmail(client_->handle(), a.data(), b.data());
}

int SdkChatClient::changePassword(const std::string& recoveryPhrase) {
  auto a = cstr(recoveryPhrase);
  return Kandro_ChangePassword(client_->handle(), a.data());
}

Result<LoginResult> loginOverIdentityService(const LoginRequest& req) {
  QJsonObject dial{{"addr", req.addr},
                   {"mode", req.mode},
                   {"insecure", req.insecure},
                   {"timeout_ms", req.timeoutMs}};
  auto doc = cstr(QJsonDocument(dial).toJson(QJsonDocument::Compact).toStdString());
  const unsigned long long ih = Kandro_IdentityDial(doc.data());
  if (ih == 0) {
    return app::IdentityError::dialFailed(take(Kandro_IdentityLastError()).value_or(""));
  }
  auto user = cstr(req.userId.toStdString()), pass = cstr(req.password.toStdString()),
       label = cstr(req.deviceLabel.toStdString());
  const std::string reply =
      take(Kandro_IdentityLogin(ih, user.data(), pass.data(), label.data())).value_or("");
  (void)Kandro_IdentityClose(ih);
  const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
  if (answer.contains("error")) {
    std::optional<int64_t> retryAfter;
    if (answer.value("retry_after").isDouble()) {
      retryAfter = static_cast<int64_t>(answer.value("retry_after").toDouble());
    }
    return app::IdentityError::server(answer.value("error").toString().toStdString(), retryAfter);
  }
  const QJsonValue expires = answer.value("expires_in");
  if (!answer.value("session_id").isString() || !answer.value("access_token").isString() ||
      !answer.value("refresh_token").isString() || !expires.isDouble()) {
    return app::IdentityError::badResponse();
  }
  return LoginResult{answer.value("session_id").toString(), answer.value("access_token").toString(),
                     answer.value("refresh_token").toString(),
                     static_cast<std::int64_t>(expires.toDouble())};
}

ChatViewModelDeps sdkDeps() {
  ChatViewModelDeps d = ChatViewModelDeps::appDefaults();
  d.makeClient = [](const ClientConfig& cfg) -> std::shared_ptr<ChatClient> {
    return std::make_shared<SdkChatClient>(cfg);
  };
  d.login = loginOverIdentityService;
  return d;
}

}  // namespace kandro::chat

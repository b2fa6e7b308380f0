#include "app/chat/sdk_chat_client.h"

#include <QJsonObject>

#include "app/client/identity_error.h"
#include "app/client/identity_service.h"

namespace kandro::chat {

SdkChatClient::SdkChatClient(const ClientConfig& cfg)
    : client_(std::make_shared<app::KandroClient>(cfg)) {}

void SdkChatClient::setHandlers(ClientHandlers h) {
  client_->handlers().setOnECHBlocked(h.onECHBlocked);
  client_->handlers().setTokenProvider(h.tokenProvider);
  client_->setOnLog(h.onLog);
  client_->handlers().setOnConnect(h.onConnect);
  client_->handlers().setOnDisconnect(h.onDisconnect);
  client_->handlers().setOnConnectionLost(h.onConnectionLost);
  client_->handlers().setOnFileReceived(h.onFileReceived);
  client_->handlers().setOnProgress(h.onProgress);
  client_->handlers().setOnFileCancel(h.onFileCancel);
  if (h.onPasswordChanged) {
    client_->handlers().setOnPasswordChanged(
        [fn = h.onPasswordChanged](const std::optional<QString>& access,
                                   const std::optional<QString>& refresh, int64_t expiresIn,
                                   const std::optional<QString>& error) {
          fn(access, refresh, static_cast<int>(expiresIn), error);
        });
  }
  client_->handlers().setOnEmailChanged(h.onEmailChanged);
}

void SdkChatClient::setOnPushRegistered(std::function<void(QString, QString)> fn) {
  client_->handlers().setOnPushRegistered(
      [fn](const QString& status, const QString& error) { fn(status, error); });
}

void SdkChatClient::setOnAccountDeleted(std::function<void(QString)> fn) {
  client_->handlers().setOnAccountDeleted([fn](const QString& status) { fn(status); });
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

Result<LoginResult> loginOverIdentityService(const LoginRequest& req) {
  Result<QJsonObject> reply = app::IdentityService::run(
      {req.addr, req.insecure, req.mode}, req.timeoutMs, std::nullopt,
      app::IdentityService::loginFrom(req.userId, req.password, req.deviceLabel));
  if (!reply.ok()) return reply.error();
  const auto login = app::IdentityService::loginResult(*reply);
  if (!login) return app::IdentityError::badResponse();
  return LoginResult{login->sessionID, login->accessToken, login->refreshToken, login->expiresIn};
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

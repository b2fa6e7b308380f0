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

std::optional<std::string> SdkChatClient::sendTextMessage(const std::string& to,
                                                          const std::string& text,
                                                          const std::string& wireId) {
  return client_->messages().sendTextMessage(to, text, wireId);
}

std::optional<std::string> SdkChatClient::sendFormattedMessage(const std::string& to,
                                                               const std::string& wireId,
                                                               const std::string& text,
                                                               const std::string& entitiesJSON) {
  return client_->messages().sendFormattedMessage(to, wireId, text, entitiesJSON);
}

std::optional<std::string> SdkChatClient::activeTransport() {
  return client_->account().activeTransport();
}

std::optional<std::string> SdkChatClient::exportECHConfig() {
  return client_->account().exportECHConfig();
}

int SdkChatClient::registerPush(const std::string& platform, const std::string& environment,
                                const std::string& deviceToken, const std::string& voipToken,
                                const std::string& preferences, int dataOnly) {
  return client_->account().registerPush(platform, environment, deviceToken, voipToken, preferences,
                                         dataOnly);
}

std::optional<std::string> SdkChatClient::sendMessageEdit(const std::string& to,
                                                          const std::string& wireId,
                                                          const std::string& text) {
  return client_->messages().sendMessageEdit(to, wireId, text);
}

std::optional<std::string> SdkChatClient::sendFormattedEdit(const std::string& to,
                                                            const std::string& wireId,
                                                            const std::string& text,
                                                            const std::string& entitiesJSON) {
  return client_->messages().sendFormattedEdit(to, wireId, text, entitiesJSON);
}

std::optional<std::string> SdkChatClient::sendReaction(const std::string& to,
                                                       const std::string& wireId,
                                                       const std::string& emoji, bool remove,
                                                       bool received) {
  return client_->messages().sendReaction(to, wireId, emoji, remove, received);
}

int SdkChatClient::deleteMessage(const std::string& peer, const std::string& wireId,
                                 const std::string& scope) {
  return client_->messages().deleteMessage(peer, wireId, scope);
}

int SdkChatClient::deleteMediaMessage(const std::string& peer, const std::string& wireId,
                                      const std::string& scope, const std::string& mediaType) {
  return client_->messages().deleteMediaMessage(peer, wireId, scope, mediaType);
}

std::optional<std::string> SdkChatClient::deleteGroupMessage(const std::string& groupId,
                                                             const std::string& wireId) {
  return client_->groups().deleteGroupMessage(groupId, wireId);
}

int SdkChatClient::clearChat(const std::string& peer, const std::string& scope) {
  return client_->messages().clearChat(peer, scope);
}

std::optional<std::string> SdkChatClient::moderationAccount() {
  return client_->account().moderationAccount();
}

std::optional<std::string> SdkChatClient::sendReport(const std::string& reportJSON) {
  return client_->account().sendReport(reportJSON);
}

int SdkChatClient::identityLogout(const std::string& sessionId) {
  return client_->account().identityLogout(sessionId);
}

int SdkChatClient::e2eeLeave() { return client_->e2ee().leave() ? 1 : 0; }

int SdkChatClient::deleteAccount(int confirm) { return client_->account().deleteAccount(confirm); }

int SdkChatClient::changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) {
  return client_->account().changeEmail(newEmail, recoveryPhrase);
}

int SdkChatClient::changePassword(const std::string& recoveryPhrase) {
  return client_->account().changePassword(recoveryPhrase);
}

bool SdkChatClient::sendDiagnosticLog(const QString& path) {
  return client_->transfers().sendDiagnosticLog(path);
}

bool SdkChatClient::sendFileWithID(const QString& path, const QString& peer,
                                   const QString& fileId) {
  return client_->transfers().sendFileWithID(path, peer, fileId);
}

bool SdkChatClient::sendMedia(const QString& peer, const QString& path,
                              const store::MediaPayload& payload) {
  return client_->transfers().sendMedia(peer, path, payload);
}

std::optional<std::string> SdkChatClient::forwardMedia(const std::string& to,
                                                       const std::string& forwardJSON) {
  return client_->transfers().forwardMedia(to, forwardJSON);
}

int SdkChatClient::downloadFile(const std::string& fileId) {
  return client_->transfers().downloadFile(fileId);
}

int SdkChatClient::downloadMedia(const std::string& fileId, const std::string& mediaType) {
  return client_->transfers().downloadMedia(fileId, mediaType);
}

int SdkChatClient::downloadChannelMedia(const std::string& channelId, const std::string& fileId) {
  return client_->transfers().downloadChannelMedia(channelId, fileId);
}

int SdkChatClient::downloadSealedMedia(const std::string& blockJSON) {
  return client_->transfers().downloadSealedMedia(blockJSON);
}

int SdkChatClient::cancelDownload(const std::string& fileId) {
  return client_->transfers().cancelDownload(fileId);
}

int SdkChatClient::cancelUpload(const std::string& fileId) {
  return client_->transfers().cancelUpload(fileId);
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

std::optional<std::string> SdkChatClient::uploadPostFile(const std::string& room,
                                                         const std::string& path,
                                                         const std::string& mediaJSON) {
  return client_->groups().uploadPostFile(room, path, mediaJSON);
}

std::optional<std::string> SdkChatClient::sendPost(const std::string& room, const std::string& text,
                                                   const std::string& entitiesJSON,
                                                   const std::string& mediaJSON,
                                                   const std::optional<std::string>& pollJSON) {
  if (pollJSON)
    return client_->groups().sendPollPost(room, text, entitiesJSON, mediaJSON, *pollJSON);
  return client_->groups().sendPost(room, text, entitiesJSON, mediaJSON);
}

std::optional<std::string> SdkChatClient::sendPostEdit(const std::string& room,
                                                       const std::string& messageId,
                                                       const std::string& text,
                                                       const std::string& entitiesJSON,
                                                       const std::string& mediaJSON) {
  return client_->groups().sendPostEdit(room, messageId, text, entitiesJSON, mediaJSON);
}

std::optional<std::string> SdkChatClient::sendVote(const std::string& room,
                                                   const std::string& messageId,
                                                   std::int32_t option, bool remove) {
  return client_->groups().sendVote(room, messageId, option, remove);
}

std::optional<std::string> SdkChatClient::sendVoteJSON(const std::string& room,
                                                       const std::string& messageId,
                                                       const std::vector<std::int64_t>& options,
                                                       bool open) {
  return client_->groups().sendVoteJSON(room, messageId, options, open);
}

}  // namespace kandro::chat

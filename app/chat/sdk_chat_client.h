// `SdkChatClient`: the app's `ChatClient`, one SDK session through the client
// wrapper and the C interface.
//
// Exports that the C interface does not offer yet are answered as failures
// (none or -1), except that a formatted send or edit goes out as its plain
// form so that the text is not lost.
//
// Thread safety: as `ChatClient`; the wrapper and the exports are safe from
// any thread.
#pragma once

#include <memory>

#include "app/chat/chat_client.h"
#include "app/chat/chat_view_model.h"
#include "app/client/kandro_client.h"

namespace kandro::chat {

class SdkChatClient : public ChatClient {
 public:
  explicit SdkChatClient(const ClientConfig& cfg);

  void setHandlers(ClientHandlers handlers) override;
  void setOnPushRegistered(std::function<void(QString, QString)> fn) override;
  void setOnAccountDeleted(std::function<void(QString)> fn) override;
  Result<bool> connect() override;
  void close(std::function<void()> completion) override;
  std::int64_t handle() const override;
  void setPersistDedupOnClose(bool persist) override;

  std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                             const std::string& wireId) override;
  std::optional<std::string> sendFormattedMessage(const std::string& to, const std::string& wireId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON) override;
  std::optional<std::string> activeTransport() override;
  std::optional<std::string> exportECHConfig() override;
  int registerPush(const std::string& platform, const std::string& environment,
                   const std::string& deviceToken, const std::string& voipToken,
                   const std::string& preferences, int dataOnly) override;
  std::optional<std::string> sendMessageEdit(const std::string& to, const std::string& wireId,
                                             const std::string& text) override;
  std::optional<std::string> sendFormattedEdit(const std::string& to, const std::string& wireId,
                                               const std::string& text,
                                               const std::string& entitiesJSON) override;
  std::optional<std::string> sendReaction(const std::string& to, const std::string& wireId,
                                          const std::string& emoji, bool remove,
                                          bool received) override;
  int deleteMessage(const std::string& peer, const std::string& wireId,
                    const std::string& scope) override;
  int deleteMediaMessage(const std::string& peer, const std::string& wireId,
                         const std::string& scope, const std::string& mediaType) override;
  std::optional<std::string> deleteGroupMessage(const std::string& groupId,
                                                const std::string& wireId) override;
  int clearChat(const std::string& peer, const std::string& scope) override;
  std::optional<std::string> moderationAccount() override;
  std::optional<std::string> sendReport(const std::string& reportJSON) override;
  int identityLogout(const std::string& sessionId) override;
  int e2eeLeave() override;
  int deleteAccount(int confirm) override;
  int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) override;
  int changePassword(const std::string& recoveryPhrase) override;
  bool sendDiagnosticLog(const QString& path) override;
  bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) override;
  bool sendMedia(const QString& peer, const QString& path,
                 const store::MediaPayload& payload) override;
  std::optional<std::string> forwardMedia(const std::string& to,
                                          const std::string& forwardJSON) override;
  int downloadFile(const std::string& fileId) override;
  int downloadMedia(const std::string& fileId, const std::string& mediaType) override;
  int downloadChannelMedia(const std::string& channelId, const std::string& fileId) override;
  int downloadSealedMedia(const std::string& blockJSON) override;
  int cancelDownload(const std::string& fileId) override;
  int cancelUpload(const std::string& fileId) override;
  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON) override;
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entitiesJSON, const std::string& mediaJSON,
                                      const std::optional<std::string>& pollJSON) override;
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& messageId,
                                          const std::string& text, const std::string& entitiesJSON,
                                          const std::string& mediaJSON) override;
  std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                      std::int32_t option, bool remove) override;
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& messageId,
                                          const std::vector<std::int64_t>& options,
                                          bool open) override;

  // The client wrapper behind this session, for the app state's own
  // callbacks and calls on the same SDK client.
  const std::shared_ptr<app::KandroClient>& wrapper() const { return client_; }
  std::shared_ptr<app::KandroClient> kandroClient() const override { return client_; }

 private:
  std::shared_ptr<app::KandroClient> client_;
};

// One password login with the identity service over its own connection;
// blocks (never call it on the main thread).
Result<LoginResult> loginOverIdentityService(const LoginRequest& req);

// The app's dependencies with SDK sessions: `ChatViewModelDeps::appDefaults()`
// whose clients are `SdkChatClient`s.
ChatViewModelDeps sdkDeps();

}  // namespace kandro::chat

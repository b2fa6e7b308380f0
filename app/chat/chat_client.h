// `ChatClient`: what the chat view model needs of one SDK session: the client
// wrapper's life cycle (connect, close, handlers) and the exports it calls
// with the session's handle.
//
// The app's implementation forwards to the client wrapper and the C
// interface; tests give a recording stand-in. Calls that reach the SDK block
// their caller and are made off the main thread, except where the view model
// says otherwise (deletions and chat clearing are quick local queueing calls).
//
// Thread safety: implementations are safe from any thread, shared instances
// included; handlers may be called on any thread (SDK threads) and the view
// model hops to the main thread itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/client/client_config.h"
#include "app/store/media_payload.h"
#include "internal/errors/result.h"

namespace kandro::app {
class KandroClient;
}

namespace kandro::chat {

// The configuration of a new client: the wrapper's own.
using app::ClientConfig;

// The handlers installed on each new client, in the order the view model
// installs them. Any may be empty.
struct ClientHandlers {
  std::function<void()> onECHBlocked;
  // Called on an SDK thread; the answer is the JSON text {"token",
  // "expires_in"} or none.
  std::function<std::optional<QString>()> tokenProvider;
  std::function<void(const QString& level, const QString& line)> onLog;
  std::function<void()> onConnect;
  std::function<void(const QString& reason)> onDisconnect;
  // The session is down while the SDK reconnects; onConnect ends that.
  std::function<void()> onConnectionLost;
  std::function<void(const QString& fileId, const QString& name, const QString& localPath)>
      onFileReceived;
  std::function<void(const QString& key, const QString& direction, std::int64_t done,
                     std::int64_t total)>
      onProgress;
  std::function<void(const QString& fileId, const QString& reason)> onFileCancel;
  std::function<void(std::optional<QString> accessToken, std::optional<QString> refreshToken,
                     int expiresIn, std::optional<QString> error)>
      onPasswordChanged;
  std::function<void(const QString& first, const QString& error)> onEmailChanged;
};

class ChatClient {
 public:
  virtual ~ChatClient() = default;

  virtual void setHandlers(ClientHandlers handlers) = 0;
  virtual void setOnPushRegistered(std::function<void(QString status, QString error)> fn) = 0;
  // Delivered on the main thread.
  virtual void setOnAccountDeleted(std::function<void(QString status)> fn) = 0;

  // Creates the SDK client, registers its callbacks and connects. Blocks; never
  // called on the main thread. True when the SDK accepted the connect; an
  // error carries the wrapper's connect failure text.
  virtual Result<bool> connect() = 0;
  // Closes once (a second call only runs the completion); the completion, when
  // given, runs on the main thread.
  virtual void close(std::function<void()> completion = {}) = 0;
  // The SDK client handle; 0 before the SDK client exists.
  virtual std::int64_t handle() const = 0;
  virtual void setPersistDedupOnClose(bool persist) = 0;

  // Exports called with this client's handle. Strings answered by the SDK are
  // copied and released by the implementation; none stands for NULL.
  virtual std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                                     const std::string& wireId) = 0;
  virtual std::optional<std::string> sendFormattedMessage(const std::string& to,
                                                          const std::string& wireId,
                                                          const std::string& text,
                                                          const std::string& entitiesJSON) = 0;
  virtual std::optional<std::string> activeTransport() = 0;
  virtual std::optional<std::string> exportECHConfig() = 0;
  virtual int registerPush(const std::string& platform, const std::string& environment,
                           const std::string& deviceToken, const std::string& voipToken,
                           const std::string& preferences, int dataOnly) = 0;
  virtual std::optional<std::string> sendMessageEdit(const std::string& to,
                                                     const std::string& wireId,
                                                     const std::string& text) = 0;
  virtual std::optional<std::string> sendFormattedEdit(const std::string& to,
                                                       const std::string& wireId,
                                                       const std::string& text,
                                                       const std::string& entitiesJSON) = 0;
  virtual std::optional<std::string> sendReaction(const std::string& to, const std::string& wireId,
                                                  const std::string& emoji, bool remove,
                                                  bool received) = 0;
  virtual int deleteMessage(const std::string& peer, const std::string& wireId,
                            const std::string& scope) = 0;
  virtual int deleteMediaMessage(const std::string& peer, const std::string& wireId,
                                 const std::string& scope, const std::string& mediaType) = 0;
  virtual std::optional<std::string> deleteGroupMessage(const std::string& groupId,
                                                        const std::string& wireId) = 0;
  virtual int clearChat(const std::string& peer, const std::string& scope) = 0;
  virtual std::optional<std::string> moderationAccount() = 0;
  virtual std::optional<std::string> sendReport(const std::string& reportJSON) = 0;
  virtual int identityLogout(const std::string& sessionId) = 0;
  virtual int e2eeLeave() = 0;
  virtual int deleteAccount(int confirm) = 0;
  // Queue the e-mail change and the password reset, both proved with the
  // recovery phrase; 0 when the request went out. The answers come through
  // `onEmailChanged` and `onPasswordChanged`.
  virtual int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) = 0;
  virtual int changePassword(const std::string& recoveryPhrase) = 0;
  // Uploads the file at `path` as this device's diagnostic log; blocks until
  // the upload ends (never call it on the main thread). True when stored.
  virtual bool sendDiagnosticLog(const QString& path) = 0;

  // File transfers. `sendFileWithID` blocks until the upload ends (never on
  // the main thread) and answers whether it completed. The others start or
  // stop a transfer and answer 0 when the SDK took the request. Stand-ins
  // without transfers refuse them.
  virtual bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) {
    (void)path;
    (void)peer;
    (void)fileId;
    return false;
  }
  // Sends the file as a media message described by `payload`; blocks for
  // the whole transfer. True when the SDK stored it.
  virtual bool sendMedia(const QString& peer, const QString& path,
                         const store::MediaPayload& payload) {
    (void)peer;
    (void)path;
    (void)payload;
    return false;
  }
  // Posts a stored media item by reference: the new message id, "" when the
  // file must be uploaded again, none on failure. Blocks.
  virtual std::optional<std::string> forwardMedia(const std::string& to,
                                                  const std::string& forwardJSON) {
    (void)to;
    (void)forwardJSON;
    return std::nullopt;
  }
  virtual int downloadFile(const std::string& fileId) {
    (void)fileId;
    return -1;
  }
  virtual int downloadMedia(const std::string& fileId, const std::string& mediaType) {
    (void)fileId;
    (void)mediaType;
    return -1;
  }
  virtual int downloadChannelMedia(const std::string& channelId, const std::string& fileId) {
    (void)channelId;
    (void)fileId;
    return -1;
  }
  virtual int downloadSealedMedia(const std::string& blockJSON) {
    (void)blockJSON;
    return -1;
  }
  virtual int cancelDownload(const std::string& fileId) {
    (void)fileId;
    return -1;
  }
  virtual int cancelUpload(const std::string& fileId) {
    (void)fileId;
    return -1;
  }

  // Channel posts, each answering the SDK's text (none when refused).
  // `uploadPostFile` blocks for the whole upload (never on the main thread)
  // and answers the completed media record as JSON; the sends answer the id
  // of what went out. Stand-ins without posts refuse them.
  virtual std::optional<std::string> uploadPostFile(const std::string& room,
                                                    const std::string& path,
                                                    const std::string& mediaJSON) {
    (void)room;
    (void)path;
    (void)mediaJSON;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                              const std::string& entitiesJSON,
                                              const std::string& mediaJSON,
                                              const std::optional<std::string>& pollJSON) {
    (void)room;
    (void)text;
    (void)entitiesJSON;
    (void)mediaJSON;
    (void)pollJSON;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendPostEdit(const std::string& room,
                                                  const std::string& messageId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON,
                                                  const std::string& mediaJSON) {
    (void)room;
    (void)messageId;
    (void)text;
    (void)entitiesJSON;
    (void)mediaJSON;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                              std::int32_t option, bool remove) {
    (void)room;
    (void)messageId;
    (void)option;
    (void)remove;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendVoteJSON(const std::string& room,
                                                  const std::string& messageId,
                                                  const std::vector<std::int64_t>& options,
                                                  bool open) {
    (void)room;
    (void)messageId;
    (void)options;
    (void)open;
    return std::nullopt;
  }

  // The client wrapper behind the session, for the stores that install
  // handlers of their own on it (the profile store); none for stand-ins.
  virtual std::shared_ptr<app::KandroClient> kandroClient() const { return nullptr; }
};

}  // namespace kandro::chat

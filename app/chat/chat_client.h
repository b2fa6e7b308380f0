// `ChatClient`: what the chat view model needs of one SDK session: the client
// wrapper's life cycle (connect, close, handlers), and the client's requests
// by concern: messages, transfers, groups and channel posts, the account and
// encryption, each the `app/client` interface of that concern.
//
// The app's implementation is the client wrapper; tests give a recording
// stand-in. Requests that reach the SDK block their caller and are made off
// the main thread, except where the view model says otherwise (deletions and
// chat clearing are quick local queueing calls).
//
// Thread safety: implementations and their parts are safe from any thread,
// shared instances included; handlers may be called on any thread (SDK
// threads) and the view model hops to the main thread itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "app/client/client_account.h"
#include "app/client/client_config.h"
#include "app/client/client_e2ee.h"
#include "app/client/client_groups.h"
#include "app/client/client_messages.h"
#include "app/client/client_transfers.h"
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

  // The requests made with this client's handle, by concern. Each part
  // lives as long as its client.
  virtual app::ClientMessages& messages() = 0;
  virtual app::ClientTransfers& transfers() = 0;
  virtual app::ClientGroups& groups() = 0;
  virtual app::ClientAccount& account() = 0;
  virtual app::ClientE2EE& e2ee() = 0;

  // The client wrapper behind the session, for the stores that install
  // handlers of their own on it (the profile store); none for stand-ins.
  virtual std::shared_ptr<app::KandroClient> kandroClient() const { return nullptr; }
};

}  // namespace kandro::chat

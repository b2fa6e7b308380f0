// `SdkChatClient`: the app's `ChatClient`, one SDK session through the client
// wrapper and the C interface. It owns the wrapper and keeps its life cycle;
// its parts are the wrapper's own.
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

  app::ClientMessages& messages() override { return client_->messages(); }
  app::ClientTransfers& transfers() override { return client_->transfers(); }
  app::ClientGroups& groups() override { return client_->groups(); }
  app::ClientAccount& account() override { return client_->account(); }
  app::ClientE2EE& e2ee() override { return client_->e2ee(); }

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

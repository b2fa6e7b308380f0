// `SdkChatClient`: the app's `ChatClient`, one SDK session through the client
// wrapper and the C interface. It owns the wrapper and keeps its life cycle;
// its parts (`SdkClientMessages`, `SdkClientTransfers`, `SdkClientPosts`,
// `SdkClientAccount`) forward the exports to the wrapper's parts.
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
#include "app/chat/sdk_client_account.h"
#include "app/chat/sdk_client_messages.h"
#include "app/chat/sdk_client_posts.h"
#include "app/chat/sdk_client_transfers.h"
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

  ChatClientMessages& messages() override { return messages_; }
  ChatClientTransfers& transfers() override { return transfers_; }
  ChatClientPosts& posts() override { return posts_; }
  ChatClientAccount& account() override { return account_; }

  // The client wrapper behind this session, for the app state's own
  // callbacks and calls on the same SDK client.
  const std::shared_ptr<app::KandroClient>& wrapper() const { return client_; }
  std::shared_ptr<app::KandroClient> kandroClient() const override { return client_; }

 private:
  // Declared first: the parts are made over it.
  std::shared_ptr<app::KandroClient> client_;
  SdkClientMessages messages_;
  SdkClientTransfers transfers_;
  SdkClientPosts posts_;
  SdkClientAccount account_;
};

// One password login with the identity service over its own connection;
// blocks (never call it on the main thread).
Result<LoginResult> loginOverIdentityService(const LoginRequest& req);

// The app's dependencies with SDK sessions: `ChatViewModelDeps::appDefaults()`
// whose clients are `SdkChatClient`s.
ChatViewModelDeps sdkDeps();

}  // namespace kandro::chat

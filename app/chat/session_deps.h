// `SessionDeps`: what the signed-in session is built on — the chat store, the
// stored sessions and their refresher, the keychain, the making of clients and
// the sign-in exchange. The session takes it as it is; the chat view model's
// and the session view model's dependencies extend it rather than repeat it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "app/chat/chat_client.h"
#include "app/client/session_refresher.h"
#include "app/client/session_store.h"
#include "app/platform/keychain_store.h"

namespace kandro::app {
class AppNotifications;
}

namespace kandro::store {
class StorageService;
}

namespace kandro::chat {

// One identity-service sign-in.
struct LoginRequest {
  QString addr;
  bool insecure = false;
  QString mode;
  int timeoutMs = 0;
  QString userId;
  QString password;
  QString deviceLabel;
};
struct LoginResult {
  QString sessionID;
  QString accessToken;
  QString refreshToken;
  std::int64_t expiresIn = 0;
};

// Each function may be empty while its subsystem does not exist.
struct SessionDeps {
  store::StorageService* storage = nullptr;
  // The bus of the app's notifications that the session announces its
  // client's comings and goings and a sign-out on; it must outlive the
  // session. Null: nothing is announced.
  app::AppNotifications* notices = nullptr;
  std::shared_ptr<app::SessionStore> sessions;
  app::SessionRefresher* refresher = nullptr;
  std::shared_ptr<app::KeychainStore> keychain;
  // Makes the wrapper of a new session (no SDK call yet); null: none.
  std::function<std::shared_ptr<ChatClient>(const ClientConfig&)> makeClient;
  // One identity-service login exchange; blocks; called off the main thread.
  std::function<Result<LoginResult>(const LoginRequest&)> login;
  // Present when the chat store could not be opened at start-up.
  std::function<std::optional<std::string>()> historyUnavailable;
  // The user's documents folder, which holds the downloads folder.
  QString documentsFolder;
  // Asks the system once for permission to show notifications.
  std::function<void()> requestNotificationPermission;
  // Restarted on every connect.
  std::function<void(const std::shared_ptr<app::KandroClient>& client, const QString& selfId)>
      startContacts;
  // How long the token provider waits for the session refresher before it
  // answers none; the refresher's own exchange gives up after 20 s.
  std::chrono::milliseconds tokenProviderLimit{30000};
  // Runs `fire` on the main thread after `wait`: the retries of a session
  // that could not be brought up. Empty: a timer of the session's own.
  std::function<void(std::chrono::milliseconds wait, std::function<void()> fire)> scheduleRetry;
};

}  // namespace kandro::chat

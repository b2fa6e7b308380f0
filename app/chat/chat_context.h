// `ChatContext`: what the chat's parts are built on besides their own state:
// the store, the workers, the session as the chat reads it, the open chat and
// the client for what the user sends. Every member is given by the owner of
// the parts and outlives them; none of them reaches another part.
//
// Threads: main thread only, like the parts.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "app/chat/chat_client.h"
#include "app/chat/chat_workers.h"
#include "app/chat/session_view.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

struct ChatContext {
  store::StorageService* storage = nullptr;
  ChatWorkers* workers = nullptr;
  SessionView* session = nullptr;
  // The open chat's peer id; a null QString while none is open.
  std::function<QString()> openChat;
  // The session's client, none while sending is held.
  std::function<std::shared_ptr<ChatClient>()> sendingClient;

  store::StorageService& store() const { return *storage; }
  // The sender of what the user writes: the own id, "me" before the first
  // sign-in.
  QString accountName() const {
    return session->selfId().isEmpty() ? QStringLiteral("me") : session->selfId();
  }
};

}  // namespace kandro::chat

// `Deletions`: the service's commands that delete a message, clear a chat's
// history or delete a whole chat, and the removal of a chat with oneself.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include "app/client/app_notifications.h"
#include "app/client/callback_payloads.h"
#include "app/state/state_context.h"

namespace kandro::state {

class Deletions {
 public:
  // `reloadChats` reads the chat list again at once; `notices` hears that a
  // deleted chat's screens are to leave it.
  Deletions(StateContext& context, app::AppNotifications& notices,
            std::function<void()> reloadChats)
      : context_(context), notices_(notices), reloadChats_(std::move(reloadChats)) {}

  void onMessageDeleted(const app::MessageDeletedPayload& payload);
  // "delete_for_me" and "delete_for_both" delete the chat; any other scope
  // clears its history up to the payload's time.
  void onChatCleared(const app::ChatClearedPayload& payload);
  void onChatDeleted(const app::ChatClearedPayload& payload);
  // A chat with the signed-in user's own id is never listed: it is deleted.
  void removeSelfChat();

 private:
  StateContext& context_;
  app::AppNotifications& notices_;
  std::function<void()> reloadChats_;
};

}  // namespace kandro::state

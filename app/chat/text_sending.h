// `TextSending`: the text messages the chat sends: the common store-then-send
// operation, retries, the resend of pending rows, the replies to action cards
// and the bubble sounds.
//
// Threads: main thread only; the sends run one at a time on the workers'
// send pool, in the order they were written.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "app/chat/chat_context.h"
#include "app/chat/message_payloads.h"
#include "app/sounds/sound_catalog.h"
#include "app/store/uuid.h"

namespace kandro::chat {

class TextSending {
 public:
  // `playSound` plays a sound by the user's sound settings (empty: none).
  TextSending(ChatContext context, std::function<void(sounds::NotificationSoundEvent)> playSound);

  void sendText(const QString& to, const std::string& wireText, const std::string& text,
                const std::optional<ForwardedMeta>& forward, const std::vector<QuoteItem>& quotes,
                const std::vector<TextEntity>& entities,
                const std::optional<std::string>& actionsJSON);
  void retryFailedMessage(const store::Uuid& rowId);
  void playBubbleSound(sounds::NotificationSoundEvent sound, const store::Uuid& chatId,
                       bool deferred);
  // Sends again, under their own wire ids, the outgoing texts still pending
  // from before the connection came up.
  void resendPendingMessages();
  // Answers an action card in the open chat with one of its actions.
  void sendActionReply(const std::string& of, const ActionItem& item);
  // The pending text sent under `wireId` was refused by the SDK at once:
  // it is marked not sent (the SDK's reason code for any other failure).
  void markRefused(const std::string& wireId);
  static constexpr const char* kRefusedBySdk = "failed";

 private:
  void startSendTask(const QString& to, const std::string& wireText, const std::string& wireId,
                     const std::vector<TextEntity>& entities);

  store::StorageService& storage() { return context_.store(); }

  ChatContext context_;
  std::function<void(sounds::NotificationSoundEvent)> playSound_;
  std::optional<std::pair<sounds::NotificationSoundEvent, store::Uuid>> pendingBubbleSound_;
};

}  // namespace kandro::chat

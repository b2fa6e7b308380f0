// `MessageActions`: what `ChatViewModel` does to messages already there,
// owned by it: editing, reactions, deleting messages, clearing chats and
// forwarding.
//
// Threads: main thread only, like its view model.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/chat/message_payloads.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

class ChatViewModel;

class MessageActions {
 public:
  // `vm` owns the actions and outlives them.
  explicit MessageActions(ChatViewModel& vm);

  void editMessage(const store::MessagePtr& row, const std::string& text,
                   const std::optional<std::vector<TextEntity>>& entities, const QString& peer,
                   bool channelAdmin);
  void toggleReaction(const std::string& emoji, const std::string& wireId, const QString& peer);
  // The message the Up arrow in the empty composer edits: of the shown rows
  // (`rowIds`, oldest first), the newest whose stored message may still be
  // edited, looking at no more than the 30 newest; none when none qualifies.
  std::optional<store::Uuid> lastEditableMessage(const std::vector<store::Uuid>& rowIds,
                                                 bool managesChannel);
  bool deleteMessage(const store::MessagePtr& row, const std::string& scope, const QString& peer);
  void deleteGroupMessages(const std::vector<store::MessagePtr>& rows, bool forEveryone,
                           const QString& groupId);
  void clearChat(const store::ChatPtr& chat, const std::string& scope);
  void clearChatHistory(const store::ChatPtr& chat, const std::string& scope);
  void removeFileRows(const std::optional<std::string>& fileId);
  using NameSource = std::function<std::optional<std::string>(const std::string& senderId)>;
  void forward(const std::vector<store::MessagePtr>& rows, const QString& to,
               const NameSource& names);
  void forwardWithContactNames(const std::vector<store::MessagePtr>& rows, const QString& to);
  void forwardText(const store::KandroChatMessage& row, const QString& to,
                   const std::optional<std::string>& senderName, const std::string& batchId);

 private:
  ChatViewModel& vm_;
};

}  // namespace kandro::chat

// `MessageActions`: what the chat does to messages already there: editing,
// reactions, deleting messages, clearing chats and forwarding (texts through
// the text sends, media and files through the chat's files).
//
// Threads: main thread only; the SDK calls run on the workers' pool.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/chat/chat_context.h"
#include "app/chat/message_payloads.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

class ChatFiles;
class ShownMessages;
class TextSending;

class MessageActions {
 public:
  // `shown`, `sending` and `files` outlive the actions.
  MessageActions(ChatContext context, ShownMessages& shown, TextSending& sending, ChatFiles& files);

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
  store::StorageService& storage() { return context_.store(); }
  SessionView& session() { return *context_.session; }

  ChatContext context_;
  ShownMessages& shown_;
  TextSending& sending_;
  ChatFiles& files_;
};

}  // namespace kandro::chat

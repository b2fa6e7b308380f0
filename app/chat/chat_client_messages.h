// `ChatClientMessages`: the session's message exports: sends, edits,
// reactions, deletions and chat clearing, each called with the session's
// handle.
//
// Strings answered by the SDK are copied and released by the implementation;
// none stands for NULL. The sends and edits block their caller and are made
// off the main thread; deletions and chat clearing are quick local queueing
// calls.
//
// Thread safety: implementations are safe from any thread, shared instances
// included.
#pragma once

#include <optional>
#include <string>

namespace kandro::chat {

class ChatClientMessages {
 public:
  virtual ~ChatClientMessages() = default;

  virtual std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                                     const std::string& wireId) = 0;
  virtual std::optional<std::string> sendFormattedMessage(const std::string& to,
                                                          const std::string& wireId,
                                                          const std::string& text,
                                                          const std::string& entitiesJSON) = 0;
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
};

}  // namespace kandro::chat

// `ClientMessages`: the direct-chat requests of one KandroClient, part of the
// client: texts, edits, reactions, receipts, typing, presence queries,
// deletions and clearing a chat.
//
// Texts are passed exactly as given (UTF-8, unchanged). Strings answered are
// the SDK's text (none for NULL); ints are the SDK's status codes (0: queued
// or done). Each reads the handle at the call and never throws or logs.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace kandro::app {

class ClientMessages {
 public:
  explicit ClientMessages(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  ClientMessages(const ClientMessages&) = delete;
  ClientMessages& operator=(const ClientMessages&) = delete;

  std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                             const std::string& wireId);
  std::optional<std::string> sendMessageEdit(const std::string& to, const std::string& wireId,
                                             const std::string& text);
  // With formatting spans: entitiesJSON is the JSON array of the entities
  // ("" for none); an empty wireId lets the SDK pick a fresh id.
  std::optional<std::string> sendFormattedMessage(const std::string& to, const std::string& wireId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON);
  std::optional<std::string> sendFormattedEdit(const std::string& to, const std::string& wireId,
                                               const std::string& text,
                                               const std::string& entitiesJSON);
  std::optional<std::string> sendReaction(const std::string& to, const std::string& wireId,
                                          const std::string& emoji, bool remove, bool received);
  std::optional<std::string> sendReceipt(const std::string& peer, const std::string& wireId,
                                         const std::string& status);
  int sendDirectTyping(const std::string& peer, int code);
  int queryPresence(const std::string& peer);
  int deleteMessage(const std::string& peer, const std::string& wireId, const std::string& scope);
  int deleteMediaMessage(const std::string& peer, const std::string& wireId,
                         const std::string& scope, const std::string& mediaType);
  int clearChat(const std::string& peer, const std::string& scope);

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app

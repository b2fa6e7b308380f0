// `ClientMessages`: the direct-chat requests of one KandroClient: texts,
// edits, reactions, receipts, typing, presence queries, deletions and
// clearing a chat. The app reaches them through this interface; the client's
// part is `SdkMessages`, over the C interface, and tests give a recording
// stand-in.
//
// Texts are passed exactly as given (UTF-8, unchanged). Strings answered are
// the SDK's text (none for NULL); ints are the SDK's status codes (0: queued
// or done). None throws or logs. The sends and edits block their caller;
// deletions and chat clearing are quick local queueing calls.
//
// Thread safety: every member may be called from any thread, on shared
// instances too.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace kandro::app {

class ClientMessages {
 public:
  virtual ~ClientMessages() = default;

  virtual std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                                     const std::string& wireId) = 0;
  virtual std::optional<std::string> sendMessageEdit(const std::string& to,
                                                     const std::string& wireId,
                                                     const std::string& text) = 0;
  // With formatting spans: entitiesJSON is the JSON array of the entities
  // ("" for none); an empty wireId lets the SDK pick a fresh id.
  virtual std::optional<std::string> sendFormattedMessage(const std::string& to,
                                                          const std::string& wireId,
                                                          const std::string& text,
                                                          const std::string& entitiesJSON) = 0;
  virtual std::optional<std::string> sendFormattedEdit(const std::string& to,
                                                       const std::string& wireId,
                                                       const std::string& text,
                                                       const std::string& entitiesJSON) = 0;
  virtual std::optional<std::string> sendReaction(const std::string& to, const std::string& wireId,
                                                  const std::string& emoji, bool remove,
                                                  bool received) = 0;
  virtual std::optional<std::string> sendReceipt(const std::string& peer, const std::string& wireId,
                                                 const std::string& status) = 0;
  virtual int sendDirectTyping(const std::string& peer, int code) = 0;
  virtual int queryPresence(const std::string& peer) = 0;
  virtual int deleteMessage(const std::string& peer, const std::string& wireId,
                            const std::string& scope) = 0;
  virtual int deleteMediaMessage(const std::string& peer, const std::string& wireId,
                                 const std::string& scope, const std::string& mediaType) = 0;
  virtual int clearChat(const std::string& peer, const std::string& scope) = 0;
};

// The client's messages part: each request reads the handle at the call.
class SdkMessages final : public ClientMessages {
 public:
  explicit SdkMessages(const std::atomic<uint64_t>& handle) : handle_(handle) {}
  SdkMessages(const SdkMessages&) = delete;
  SdkMessages& operator=(const SdkMessages&) = delete;

  std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                             const std::string& wireId) override;
  std::optional<std::string> sendMessageEdit(const std::string& to, const std::string& wireId,
                                             const std::string& text) override;
  std::optional<std::string> sendFormattedMessage(const std::string& to, const std::string& wireId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON) override;
  std::optional<std::string> sendFormattedEdit(const std::string& to, const std::string& wireId,
                                               const std::string& text,
                                               const std::string& entitiesJSON) override;
  std::optional<std::string> sendReaction(const std::string& to, const std::string& wireId,
                                          const std::string& emoji, bool remove,
                                          bool received) override;
  std::optional<std::string> sendReceipt(const std::string& peer, const std::string& wireId,
                                         const std::string& status) override;
  int sendDirectTyping(const std::string& peer, int code) override;
  int queryPresence(const std::string& peer) override;
  int deleteMessage(const std::string& peer, const std::string& wireId,
                    const std::string& scope) override;
  int deleteMediaMessage(const std::string& peer, const std::string& wireId,
                         const std::string& scope, const std::string& mediaType) override;
  int clearChat(const std::string& peer, const std::string& scope) override;

 private:
  const std::atomic<uint64_t>& handle_;
};

}  // namespace kandro::app

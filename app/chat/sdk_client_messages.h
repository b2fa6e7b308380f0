// `SdkClientMessages`: the session's message exports through the client wrapper's messages and
// groups parts.
//
// Thread safety: as `ChatClientMessages`; the wrapper is safe from any thread.
#pragma once

#include "app/chat/chat_client_messages.h"
#include "app/client/kandro_client.h"

namespace kandro::chat {

class SdkClientMessages : public ChatClientMessages {
 public:
  // `client` outlives this part.
  explicit SdkClientMessages(app::KandroClient& client) : client_(client) {}

  std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                             const std::string& wireId) override;
  std::optional<std::string> sendFormattedMessage(const std::string& to, const std::string& wireId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON) override;
  std::optional<std::string> sendMessageEdit(const std::string& to, const std::string& wireId,
                                             const std::string& text) override;
  std::optional<std::string> sendFormattedEdit(const std::string& to, const std::string& wireId,
                                               const std::string& text,
                                               const std::string& entitiesJSON) override;
  std::optional<std::string> sendReaction(const std::string& to, const std::string& wireId,
                                          const std::string& emoji, bool remove,
                                          bool received) override;
  int deleteMessage(const std::string& peer, const std::string& wireId,
                    const std::string& scope) override;
  int deleteMediaMessage(const std::string& peer, const std::string& wireId,
                         const std::string& scope, const std::string& mediaType) override;
  std::optional<std::string> deleteGroupMessage(const std::string& groupId,
                                                const std::string& wireId) override;
  int clearChat(const std::string& peer, const std::string& scope) override;

 private:
  app::KandroClient& client_;
};

}  // namespace kandro::chat

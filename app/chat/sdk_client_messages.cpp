#include "app/chat/sdk_client_messages.h"

namespace kandro::chat {

std::optional<std::string> SdkClientMessages::sendTextMessage(const std::string& to,
                                                              const std::string& text,
                                                              const std::string& wireId) {
  return client_.messages().sendTextMessage(to, text, wireId);
}

std::optional<std::string> SdkClientMessages::sendFormattedMessage(
    const std::string& to, const std::string& wireId, const std::string& text,
    const std::string& entitiesJSON) {
  return client_.messages().sendFormattedMessage(to, wireId, text, entitiesJSON);
}

std::optional<std::string> SdkClientMessages::sendMessageEdit(const std::string& to,
                                                              const std::string& wireId,
                                                              const std::string& text) {
  return client_.messages().sendMessageEdit(to, wireId, text);
}

std::optional<std::string> SdkClientMessages::sendFormattedEdit(const std::string& to,
                                                                const std::string& wireId,
                                                                const std::string& text,
                                                                const std::string& entitiesJSON) {
  return client_.messages().sendFormattedEdit(to, wireId, text, entitiesJSON);
}

std::optional<std::string> SdkClientMessages::sendReaction(const std::string& to,
                                                           const std::string& wireId,
                                                           const std::string& emoji, bool remove,
                                                           bool received) {
  return client_.messages().sendReaction(to, wireId, emoji, remove, received);
}

int SdkClientMessages::deleteMessage(const std::string& peer, const std::string& wireId,
                                     const std::string& scope) {
  return client_.messages().deleteMessage(peer, wireId, scope);
}

int SdkClientMessages::deleteMediaMessage(const std::string& peer, const std::string& wireId,
                                          const std::string& scope, const std::string& mediaType) {
  return client_.messages().deleteMediaMessage(peer, wireId, scope, mediaType);
}

std::optional<std::string> SdkClientMessages::deleteGroupMessage(const std::string& groupId,
                                                                 const std::string& wireId) {
  return client_.groups().deleteGroupMessage(groupId, wireId);
}

int SdkClientMessages::clearChat(const std::string& peer, const std::string& scope) {
  return client_.messages().clearChat(peer, scope);
}

}  // namespace kandro::chat

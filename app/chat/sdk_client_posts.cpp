#include "app/chat/sdk_client_posts.h"

namespace kandro::chat {

std::optional<std::string> SdkClientPosts::uploadPostFile(const std::string& room,
                                                          const std::string& path,
                                                          const std::string& mediaJSON) {
  return client_.groups().uploadPostFile(room, path, mediaJSON);
}

std::optional<std::string> SdkClientPosts::sendPost(const std::string& room,
                                                    const std::string& text,
                                                    const std::string& entitiesJSON,
                                                    const std::string& mediaJSON,
                                                    const std::optional<std::string>& pollJSON) {
  if (pollJSON)
    return client_.groups().sendPollPost(room, text, entitiesJSON, mediaJSON, *pollJSON);
  return client_.groups().sendPost(room, text, entitiesJSON, mediaJSON);
}

std::optional<std::string> SdkClientPosts::sendPostEdit(const std::string& room,
                                                        const std::string& messageId,
                                                        const std::string& text,
                                                        const std::string& entitiesJSON,
                                                        const std::string& mediaJSON) {
  return client_.groups().sendPostEdit(room, messageId, text, entitiesJSON, mediaJSON);
}

std::optional<std::string> SdkClientPosts::sendVote(const std::string& room,
                                                    const std::string& messageId,
                                                    std::int32_t option, bool remove) {
  return client_.groups().sendVote(room, messageId, option, remove);
}

std::optional<std::string> SdkClientPosts::sendVoteJSON(const std::string& room,
                                                        const std::string& messageId,
                                                        const std::vector<std::int64_t>& options,
                                                        bool open) {
  return client_.groups().sendVoteJSON(room, messageId, options, open);
}

}  // namespace kandro::chat

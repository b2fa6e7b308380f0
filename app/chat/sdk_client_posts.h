// `SdkClientPosts`: the session's channel posts through the client wrapper's groups part.
//
// Thread safety: as `ChatClientPosts`; the wrapper is safe from any thread.
#pragma once

#include "app/chat/chat_client_posts.h"
#include "app/client/kandro_client.h"

namespace kandro::chat {

class SdkClientPosts : public ChatClientPosts {
 public:
  // `client` outlives this part.
  explicit SdkClientPosts(app::KandroClient& client) : client_(client) {}

  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON) override;
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entitiesJSON, const std::string& mediaJSON,
                                      const std::optional<std::string>& pollJSON) override;
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& messageId,
                                          const std::string& text, const std::string& entitiesJSON,
                                          const std::string& mediaJSON) override;
  std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                      std::int32_t option, bool remove) override;
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& messageId,
                                          const std::vector<std::int64_t>& options,
                                          bool open) override;

 private:
  app::KandroClient& client_;
};

}  // namespace kandro::chat

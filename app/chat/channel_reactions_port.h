// What the chat view model needs of the group service's channel reactions:
// asking the service for a post's counts, and recording the user's own
// reaction, vote or answer on the stored post at once.
//
// Thread safety: main thread only, like the store the implementation writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kandro::chat {

class ChannelReactionsPort {
 public:
  virtual ~ChannelReactionsPort() = default;
  // Queues the post for the next counts request; without `force` a post is
  // asked at most once a minute.
  virtual void want(const std::string& room, const std::string& messageId, bool force) = 0;
  virtual void applyOwnReaction(const std::string& room, const std::string& messageId,
                                const std::string& emoji, bool remove) = 0;
  virtual void applyOwnVote(const std::string& room, const std::string& messageId,
                            std::int64_t option, bool remove) = 0;
  virtual void applyOwnAnswer(const std::string& room, const std::string& messageId,
                              const std::vector<std::int64_t>& options) = 0;
};

}  // namespace kandro::chat

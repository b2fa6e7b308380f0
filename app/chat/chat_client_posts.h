// `ChatClientPosts`: the session's channel posts: uploading a post's file,
// publishing, editing and voting, each answering the SDK's text (none when
// refused).
//
// `uploadPostFile` blocks for the whole upload (never on the main thread)
// and answers the completed media record as JSON; the sends answer the id of
// what went out. Stand-ins without posts refuse them.
//
// Thread safety: implementations are safe from any thread, shared instances
// included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kandro::chat {

class ChatClientPosts {
 public:
  virtual ~ChatClientPosts() = default;

  virtual std::optional<std::string> uploadPostFile(const std::string& room,
                                                    const std::string& path,
                                                    const std::string& mediaJSON) {
    (void)room;
    (void)path;
    (void)mediaJSON;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                              const std::string& entitiesJSON,
                                              const std::string& mediaJSON,
                                              const std::optional<std::string>& pollJSON) {
    (void)room;
    (void)text;
    (void)entitiesJSON;
    (void)mediaJSON;
    (void)pollJSON;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendPostEdit(const std::string& room,
                                                  const std::string& messageId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON,
                                                  const std::string& mediaJSON) {
    (void)room;
    (void)messageId;
    (void)text;
    (void)entitiesJSON;
    (void)mediaJSON;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                              std::int32_t option, bool remove) {
    (void)room;
    (void)messageId;
    (void)option;
    (void)remove;
    return std::nullopt;
  }
  virtual std::optional<std::string> sendVoteJSON(const std::string& room,
                                                  const std::string& messageId,
                                                  const std::vector<std::int64_t>& options,
                                                  bool open) {
    (void)room;
    (void)messageId;
    (void)options;
    (void)open;
    return std::nullopt;
  }
};

}  // namespace kandro::chat

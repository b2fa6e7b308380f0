// `FakeClientPosts`: the stand-in client's channel posts; each call is
// recorded in the client's log and answered from the fields. Test-only.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "app/chat/chat_client_call_log_test_support.h"
#include "app/chat/chat_client_posts.h"

namespace kandro::chat::testing {

class FakeClientPosts : public ChatClientPosts {
 public:
  explicit FakeClientPosts(FakeCallLog& log) : log_(log) {}

  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON) override {
    auto [answer, n] = log_.recordWith("uploadPost|" + room + "|" + path + "|" + mediaJSON,
                                       [this] { return std::pair(postUploadAnswer, ++uploads_); });
    return answer ? answer(n, mediaJSON) : std::nullopt;
  }
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entities, const std::string& media,
                                      const std::optional<std::string>& poll) override {
    return log_.recordAnswer(
        "post|" + room + "|" + text + "|" + entities + "|" + media + "|" + poll.value_or("-"),
        postAnswer);
  }
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& id,
                                          const std::string& text, const std::string& entities,
                                          const std::string& media) override {
    return log_.recordEvent("postEdit|" + room + "|" + id + "|" + text + "|" + entities + "|" +
                            media);
  }
  std::optional<std::string> sendVote(const std::string& room, const std::string& id,
                                      std::int32_t option, bool remove) override {
    return log_.recordEvent("vote|" + room + "|" + id + "|" + std::to_string(option) + "|" +
                            std::to_string(remove));
  }
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& id,
                                          const std::vector<std::int64_t>& options,
                                          bool open) override {
    std::string list;
    for (std::int64_t o : options) list += (list.empty() ? "" : ",") + std::to_string(o);
    return log_.recordEvent("voteJSON|" + room + "|" + id + "|" + list + "|" +
                            std::to_string(open));
  }

  // Post uploads, numbered from 1; runs on the upload's worker. The default
  // answers the record under the service's file id "srv-<n>".
  std::function<std::optional<std::string>(int n, const std::string& mediaJSON)> postUploadAnswer =
      [](int n, const std::string& mediaJSON) -> std::optional<std::string> {
    auto j = nlohmann::json::parse(mediaJSON, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    j["file_id"] = "srv-" + std::to_string(n);
    return j.dump();
  };
  std::optional<std::string> postAnswer = std::string("post-1");

 private:
  FakeCallLog& log_;
  // Guarded by the log's lock.
  int uploads_ = 0;
};

}  // namespace kandro::chat::testing

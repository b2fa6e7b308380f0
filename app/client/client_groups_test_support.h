// `FakeClientGroups`: the stand-in of the client's groups part. Channel posts
// and group message deletion are recorded in the stand-in client's log and
// answered from the fields; a post with and one without a poll are one
// "post" line, the poll last ("-" for none). The other group requests are
// refused (none, false or -1). Test-only.
#pragma once

#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/client/client_call_log_test_support.h"
#include "app/client/client_groups.h"

namespace kandro::app::testing_support {

class FakeClientGroups : public ClientGroups {
 public:
  explicit FakeClientGroups(FakeCallLog& log) : log_(log) {}

  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON) override {
    auto [answer, n] = log_.recordWith("uploadPost|" + room + "|" + path + "|" + mediaJSON,
                                       [this] { return std::pair(postUploadAnswer, ++uploads_); });
    return answer ? answer(n, mediaJSON) : std::nullopt;
  }
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entities,
                                      const std::string& media) override {
    return post(room, text, entities, media, "-");
  }
  std::optional<std::string> sendPollPost(const std::string& room, const std::string& text,
                                          const std::string& entities, const std::string& media,
                                          const std::string& poll) override {
    return post(room, text, entities, media, poll);
  }
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& id,
                                          const std::string& text, const std::string& entities,
                                          const std::string& media) override {
    return log_.recordEvent("postEdit|" + room + "|" + id + "|" + text + "|" + entities + "|" +
                            media);
  }
  std::optional<std::string> sendVote(const std::string& room, const std::string& id,
                                      int32_t option, bool remove) override {
    return log_.recordEvent("vote|" + room + "|" + id + "|" + std::to_string(option) + "|" +
                            std::to_string(remove));
  }
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& id,
                                          const std::vector<int64_t>& options, bool open) override {
    std::string list;
    for (int64_t o : options) list += (list.empty() ? "" : ",") + std::to_string(o);
    return log_.recordEvent("voteJSON|" + room + "|" + id + "|" + list + "|" +
                            std::to_string(open));
  }
  std::optional<std::string> deleteGroupMessage(const std::string& group,
                                                const std::string& id) override {
    log_.record("deleteGroup|" + group + "|" + id);
    return std::string("req");
  }

  bool groupsSupported() override { return false; }
  std::optional<std::string> groupOp(const GroupOpPayload&) override { return std::nullopt; }
  int groupIsEncrypted(const std::string&) override { return -1; }
  std::optional<GroupCardView> openGroupCard(const std::string&, const std::string&,
                                             const std::optional<std::string>&) override {
    return std::nullopt;
  }
  std::optional<std::string> createEncryptedGroup(const std::string&, const std::string&,
                                                  const std::vector<std::string>&) override {
    return std::nullopt;
  }
  std::optional<std::string> setGroupCard(const std::string&, const std::string&,
                                          const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> groupLinkKey(const std::string&) override { return std::nullopt; }
  std::optional<std::string> joinEncryptedGroup(const std::string&, const std::string&,
                                                const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> revokeEncryptedGroupLink(const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> setGroupPicture(const std::string&, const QByteArray&) override {
    return std::nullopt;
  }
  std::optional<QByteArray> openGroupPicture(const std::string&, const std::string&,
                                             const QByteArray&) override {
    return std::nullopt;
  }
  std::optional<std::string> setGroupPictureStyle(const std::string&,
                                                  const std::optional<std::string>&,
                                                  const std::optional<std::string>&) override {
    return std::nullopt;
  }
  int sendGroupTyping(const std::string&, bool) override { return -1; }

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
  std::optional<std::string> post(const std::string& room, const std::string& text,
                                  const std::string& entities, const std::string& media,
                                  const std::string& poll) {
    return log_.recordAnswer(
        "post|" + room + "|" + text + "|" + entities + "|" + media + "|" + poll, postAnswer);
  }

  FakeCallLog& log_;
  // Guarded by the log's lock.
  int uploads_ = 0;
};

}  // namespace kandro::app::testing_support

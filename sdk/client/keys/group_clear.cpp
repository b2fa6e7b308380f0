#include "sdk/client/keys/group_clear.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_events.h"
#include "sdk/client/keys/byte_views.h"

namespace kandro::client {

namespace {

// The event under `key`, decoded; none when absent.
template <typename T>
Result<std::optional<T>> eventOf(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::optional<T>();
  auto decoded = frame::decodeJson<T>(it->dump());
  if (!decoded.ok()) return decoded.error();
  return std::optional<T>(std::move(*decoded));
}

template <typename T>
Result<std::optional<frame::GroupClear>> refOf(const nlohmann::json& j, const char* key) {
  auto event = eventOf<T>(j, key);
  if (!event.ok()) return event.error();
  if (!*event || (*event)->MessageID.empty()) return ErrEventNamesNoMessage;
  frame::GroupClear clear;
  clear.Ref = (*event)->MessageID;
  return std::optional(clear);
}

}  // namespace

Result<std::optional<frame::GroupClear>> groupClearOf(const std::string& kind,
                                                      std::span<const uint8_t> body) {
  if (kind != "edit" && kind != "post" && kind != "vote" && kind != "delete" &&
      kind != "reaction") {
    return std::optional<frame::GroupClear>();
  }
  const auto parsed = kandro::json::parse(textOf(body));
  if (!parsed || !parsed->is_object()) {
    // The record decoder's own words for what is wrong with the body.
    auto decoded = frame::decodeJson<frame::GroupDeleteEvent>(textOf(body));
    return decoded.ok() ? frame::ErrInvalidRecord : decoded.error();
  }
  const nlohmann::json& j = *parsed;
  if (kind == "edit") return refOf<frame::MessageEditEvent>(j, "edit");
  if (kind == "reaction") return refOf<frame::MessageReactionEvent>(j, "reaction");
  if (kind == "delete") return refOf<frame::GroupDeleteEvent>(j, "delete");
  if (kind == "vote") {
    auto vote = eventOf<frame::MessageVoteEvent>(j, "vote");
    if (!vote.ok()) return vote.error();
    if (!*vote || (*vote)->MessageID.empty()) return ErrEventNamesNoMessage;
    frame::GroupClear clear;
    clear.Ref = (*vote)->MessageID;
    if (!(*vote)->Open) clear.Vote = **vote;
    return std::optional(clear);
  }
  auto post = eventOf<frame::MessagePostEvent>(j, "post");
  if (!post.ok()) return post.error();
  if (!*post || !(*post)->Poll || (*post)->Poll->Open) return std::optional<frame::GroupClear>();
  const frame::MessagePoll& poll = *(*post)->Poll;
  frame::GroupClear clear;
  clear.Poll = frame::GroupPollRef{static_cast<int64_t>(poll.Options.size()), poll.Multiple,
                                   poll.Quiz.has_value()};
  return std::optional(clear);
}

std::vector<uint8_t> withServerRole(const frame::MessageHeader& header,
                                    std::span<const uint8_t> body) {
  std::vector<uint8_t> unchanged(body.begin(), body.end());
  if (header.Kind != "delete") return unchanged;
  const auto parsed = kandro::json::parse(textOf(body));
  if (!parsed || !parsed->is_object()) return unchanged;
  const nlohmann::json& j = *parsed;
  auto event = eventOf<frame::GroupDeleteEvent>(j, "delete");
  if (!event.ok() || !*event) return unchanged;
  (*event)->Role = header.Group ? header.Group->Role : std::string();
  auto encoded = frame::encodeJson(**event);
  if (!encoded.ok()) return unchanged;
  const std::string out = "{\"delete\":" + *encoded + "}";
  return {out.begin(), out.end()};
}

}  // namespace kandro::client

// Channel posts, polls, votes and edits, each a group message whose body
// wraps one record under the kind's name, and the query for one post.
#include <nlohmann/json.hpp>

#include "internal/ids/group_id.h"
#include "pkg/frame/checks.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/groups/group_ids.h"
#include "sdk/client/groups/groups.h"

namespace kandro::client {

Result<std::string> Groups::sendWrapped(const std::string& target, const std::string& kind,
                                        const Result<std::string>& record) {
  if (!record.ok()) return record.error();
  // The record's own encoding (exact keys, omitted empties) under one key.
  std::string body = "{";
  body += nlohmann::json(kind).dump();
  body += ":";
  body += *record;
  body += "}";
  return env_.sendMessage(
      target, kind,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

Result<std::string> Groups::SendPost(const std::string& channel, const std::string& text,
                                     const std::vector<frame::TextEntity>& entities,
                                     const std::vector<frame::MessageMediaEvent>& media,
                                     const std::optional<frame::MessagePoll>& poll) {
  if (!env_.usable()) return ErrGroupsUnsupported;
  if (!ids::isGroupId(channel)) return notAnID("channel", channel);
  if (poll) {
    if (Status s = frame::CheckPoll(*poll); !s.ok()) return s;
  }
  return sendWrapped(channel, "post",
                     frame::encodeJson(frame::MessagePostEvent{text, entities, media, poll}));
}

Result<std::string> Groups::SendVote(const std::string& group, const std::string& messageID,
                                     int64_t option, bool remove) {
  frame::MessageVoteEvent vote;
  vote.MessageID = messageID;
  vote.Option = option;
  vote.Remove = remove;
  return SendVoteEvent(group, vote);
}

Result<std::string> Groups::SendVoteEvent(const std::string& group,
                                          const frame::MessageVoteEvent& vote) {
  if (!ids::isGroupId(group)) return notAnID("group", group);
  return sendWrapped(group, "vote", frame::encodeJson(vote));
}

Result<std::string> Groups::SendPostEdit(
    const std::string& channel, const std::string& messageID, const std::string& text,
    const std::vector<frame::TextEntity>& entities,
    const std::optional<std::vector<frame::MessageMediaEvent>>& media) {
  if (!ids::isGroupId(channel)) return notAnID("channel", channel);
  frame::MessageEditEvent edit;
  edit.MessageID = messageID;
  edit.Text = text;
  edit.Entities = entities;
  // Always present, so an edit replaces the post's media (none: cleared).
  edit.Media = media.value_or(std::vector<frame::MessageMediaEvent>{});
  return sendWrapped(channel, "edit", frame::encodeJson(edit));
}

Status Groups::GroupPost(const std::string& group, const std::string& messageID) {
  frame::GroupOpPayload req;
  req.Op = "post";
  req.RoomID = group;
  req.MessageID = messageID;
  auto r = groupOpWithin(std::move(req), kQueryLimit);
  if (r.err.ok()) return r.err;
  const std::string& why = r.value.Error;
  if (why == "hidden") return ErrPostHidden;
  if (why == "deleted") return ErrPostDeleted;
  if (why == "not found") return ErrPostNotFound;
  if (why == "members only") return ErrPostMembersOnly;
  return r.err;
}

}  // namespace kandro::client

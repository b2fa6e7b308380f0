// Group and channel records: the one request and reply record of group
// operations (frame type 112), the records nested in it, and the clear part
// of an encrypted group message.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/frame/json_record.h"
#include "pkg/frame/records_events.h"

namespace kandro::frame {

// The group picture's style; Rev is written even when 0.
struct GroupAvatar {
  int64_t Rev = 0;
  std::string Kind{};
  std::string Color{};
  std::string Emoji{};

  static constexpr std::string_view kJsonName = "GroupAvatar";
  static constexpr auto jsonFields() {
    using R = GroupAvatar;
    return std::tuple{always("rev", &R::Rev), omitEmpty("kind", &R::Kind),
                      omitEmpty("color", &R::Color), omitEmpty("emoji", &R::Emoji)};
  }
  bool operator==(const GroupAvatar&) const = default;
};

// A position in a group's stream; StreamCreated tells a recreated stream apart.
struct GroupCursor {
  uint64_t Seq = 0;
  int64_t StreamCreated = 0;
  int32_t Bucket = 0;

  static constexpr std::string_view kJsonName = "GroupCursor";
  static constexpr auto jsonFields() {
    using R = GroupCursor;
    return std::tuple{always("seq", &R::Seq), always("stream_created", &R::StreamCreated),
                      omitEmpty("bucket", &R::Bucket)};
  }
  bool operator==(const GroupCursor&) const = default;
};

struct GroupInfo {
  std::string RoomID{};
  std::string Type{};
  std::string Role{};
  std::string Name{};
  std::string Desc{};
  std::string Owner{};
  int64_t Members = 0;
  Bytes Last{};
  bool Notify = false;
  bool E2E = false;
  std::string Card{};
  std::string Access{};
  std::string AddBy{};
  std::string Forward{};
  std::optional<GroupAvatar> Avatar{};
  bool Blocked = false;

  static constexpr std::string_view kJsonName = "GroupInfo";
  static constexpr auto jsonFields() {
    using R = GroupInfo;
    return std::tuple{always("room_id", &R::RoomID),     omitEmpty("type", &R::Type),
                      omitEmpty("role", &R::Role),       omitEmpty("name", &R::Name),
                      omitEmpty("desc", &R::Desc),       omitEmpty("owner", &R::Owner),
                      omitEmpty("members", &R::Members), omitEmpty("last", &R::Last),
                      omitEmpty("notify", &R::Notify),   omitEmpty("e2e", &R::E2E),
                      omitEmpty("card", &R::Card),       omitEmpty("access", &R::Access),
                      omitEmpty("add_by", &R::AddBy),    omitEmpty("forward", &R::Forward),
                      omitEmpty("avatar", &R::Avatar),   omitEmpty("blocked", &R::Blocked)};
  }
  bool operator==(const GroupInfo&) const = default;
};

struct GroupMemberInfo {
  std::string UserID{};
  std::string Role{};
  int64_t JoinedAt = 0;

  static constexpr std::string_view kJsonName = "GroupMemberInfo";
  static constexpr auto jsonFields() {
    using R = GroupMemberInfo;
    return std::tuple{always("user_id", &R::UserID), always("role", &R::Role),
                      omitEmpty("joined_at", &R::JoinedAt)};
  }
  bool operator==(const GroupMemberInfo&) const = default;
};

// Reaction and vote counts of one message.
struct GroupReactions {
  std::string MessageID{};
  std::map<std::string, int64_t> Counts{};
  std::vector<std::string> Mine{};
  std::vector<int64_t> Votes{};
  std::vector<int64_t> MyVotes{};

  static constexpr std::string_view kJsonName = "GroupReactions";
  static constexpr auto jsonFields() {
    using R = GroupReactions;
    return std::tuple{always("message_id", &R::MessageID), always("counts", &R::Counts),
                      omitEmpty("mine", &R::Mine), omitEmpty("votes", &R::Votes),
                      omitEmpty("my_votes", &R::MyVotes)};
  }
  bool operator==(const GroupReactions&) const = default;
};

// Request and reply of a group operation; every key but op is omitted when
// empty.
struct GroupOpPayload {
  std::string Op{};
  std::string ReqID{};
  std::string RoomID{};
  std::string Type{};
  std::string Name{};
  std::string Desc{};
  std::vector<std::string> Members{};
  std::string Role{};
  bool OK = false;
  std::string Error{};
  std::vector<std::string> Rooms{};
  std::vector<GroupInfo> Groups{};
  std::map<std::string, GroupCursor> Cursors{};
  std::map<std::string, int64_t> Streams{};
  std::vector<std::string> Behind{};
  std::vector<std::string> Gone{};
  std::vector<std::string> Deleted{};
  std::optional<GroupCursor> Before{};
  bool On = false;
  int64_t Limit = 0;
  bool More = false;
  std::string Access{};
  bool E2E = false;
  uint64_t Seq = 0;
  std::string Card{};
  std::string AddBy{};
  std::string Forward{};
  std::string Invite{};
  bool Revoke = false;
  std::string MessageID{};
  uint64_t After = 0;
  std::vector<GroupMemberInfo> MemberList{};
  std::vector<std::string> MessageIDs{};
  std::vector<std::string> PollIDs{};
  bool ClearDesc = false;
  std::vector<GroupReactions> Reactions{};
  std::optional<GroupAvatar> Avatar{};
  Bytes AvatarData{};
  bool ClearAvatar = false;
  int64_t AvatarRev = 0;
  bool NotModified = false;

  static constexpr std::string_view kJsonName = "GroupOpPayload";
  static constexpr auto jsonFields() {
    using R = GroupOpPayload;
    return std::tuple{always("op", &R::Op),
                      omitEmpty("req_id", &R::ReqID),
                      omitEmpty("room_id", &R::RoomID),
                      omitEmpty("type", &R::Type),
                      omitEmpty("name", &R::Name),
                      omitEmpty("desc", &R::Desc),
                      omitEmpty("members", &R::Members),
                      omitEmpty("role", &R::Role),
                      omitEmpty("ok", &R::OK),
                      omitEmpty("error", &R::Error),
                      omitEmpty("rooms", &R::Rooms),
                      omitEmpty("groups", &R::Groups),
                      omitEmpty("cursors", &R::Cursors),
                      omitEmpty("streams", &R::Streams),
                      omitEmpty("behind", &R::Behind),
                      omitEmpty("gone", &R::Gone),
                      omitEmpty("deleted", &R::Deleted),
                      omitEmpty("before", &R::Before),
                      omitEmpty("on", &R::On),
                      omitEmpty("limit", &R::Limit),
                      omitEmpty("more", &R::More),
                      omitEmpty("access", &R::Access),
                      omitEmpty("e2e", &R::E2E),
                      omitEmpty("seq", &R::Seq),
                      omitEmpty("card", &R::Card),
                      omitEmpty("add_by", &R::AddBy),
                      omitEmpty("forward", &R::Forward),
                      omitEmpty("invite", &R::Invite),
                      omitEmpty("revoke", &R::Revoke),
                      omitEmpty("message_id", &R::MessageID),
                      omitEmpty("after", &R::After),
                      omitEmpty("member_list", &R::MemberList),
                      omitEmpty("message_ids", &R::MessageIDs),
                      omitEmpty("poll_ids", &R::PollIDs),
                      omitEmpty("clear_desc", &R::ClearDesc),
                      omitEmpty("reactions", &R::Reactions),
                      omitEmpty("avatar", &R::Avatar),
                      omitEmpty("avatar_data", &R::AvatarData),
                      omitEmpty("clear_avatar", &R::ClearAvatar),
                      omitEmpty("avatar_rev", &R::AvatarRev),
                      omitEmpty("not_modified", &R::NotModified)};
  }
  bool operator==(const GroupOpPayload&) const = default;
};

// A membership or settings event inside a group message.
struct GroupEvent {
  std::string Card{};
  std::vector<std::string> Members{};
  std::string Role{};
  std::string Owner{};
  std::string Type{};
  std::string Name{};
  std::string Desc{};
  std::string Access{};
  std::string AddBy{};
  std::string Forward{};
  std::optional<GroupAvatar> Avatar{};

  static constexpr std::string_view kJsonName = "GroupEvent";
  static constexpr auto jsonFields() {
    using R = GroupEvent;
    return std::tuple{omitEmpty("card", &R::Card),    omitEmpty("members", &R::Members),
                      omitEmpty("role", &R::Role),    omitEmpty("owner", &R::Owner),
                      omitEmpty("type", &R::Type),    omitEmpty("name", &R::Name),
                      omitEmpty("desc", &R::Desc),    omitEmpty("access", &R::Access),
                      omitEmpty("add_by", &R::AddBy), omitEmpty("forward", &R::Forward),
                      omitEmpty("avatar", &R::Avatar)};
  }
  bool operator==(const GroupEvent&) const = default;
};

// Body of a group message of kind "delete".
struct GroupDeleteEvent {
  std::string MessageID{};
  std::string Role{};

  static constexpr std::string_view kJsonName = "GroupDeleteEvent";
  static constexpr auto jsonFields() {
    using R = GroupDeleteEvent;
    return std::tuple{always("message_id", &R::MessageID), omitEmpty("role", &R::Role)};
  }
  bool operator==(const GroupDeleteEvent&) const = default;
};

// The shape of a poll that a post carries, for counting votes in clear.
struct GroupPollRef {
  int64_t Options = 0;
  bool Multiple = false;
  bool Quiz = false;

  static constexpr std::string_view kJsonName = "GroupPollRef";
  static constexpr auto jsonFields() {
    using R = GroupPollRef;
    return std::tuple{always("options", &R::Options), omitEmpty("multiple", &R::Multiple),
                      omitEmpty("quiz", &R::Quiz)};
  }
  bool operator==(const GroupPollRef&) const = default;
};

// The clear part of an encrypted group message (header key "group"), which
// lets the service count reactions and votes it cannot read.
struct GroupClear {
  std::string Ref{};
  std::optional<MessageVoteEvent> Vote{};
  std::optional<GroupPollRef> Poll{};
  std::string Role{};

  static constexpr std::string_view kJsonName = "GroupClear";
  static constexpr auto jsonFields() {
    using R = GroupClear;
    return std::tuple{omitEmpty("ref", &R::Ref), omitEmpty("vote", &R::Vote),
                      omitEmpty("poll", &R::Poll), omitEmpty("role", &R::Role)};
  }
  bool operator==(const GroupClear&) const = default;
};

}  // namespace kandro::frame

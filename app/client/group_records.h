// The fields of the group records, once, for the one record reader: replies,
// the groups, members, cursors, avatars and reactions in them, and event
// bodies. Read by group_payloads.cpp and, for the channels of a user search,
// callback_payloads.cpp. Internal to app/client.
//
// Thread safety: constants.
#pragma once

#include <tuple>

#include "app/client/group_payloads.h"
#include "internal/json/json_record.h"

namespace kandro::app {

constexpr auto jsonFields(const GroupAvatarWire*) {
  using kandro::json::omitEmpty;
  using kandro::json::required;
  using R = GroupAvatarWire;
  return std::tuple{required("rev", &R::rev), omitEmpty("kind", &R::kind),
                    omitEmpty("color", &R::color), omitEmpty("emoji", &R::emoji)};
}

constexpr auto jsonFields(const GroupInfoWire*) {
  using kandro::json::omitEmpty;
  using kandro::json::required;
  using R = GroupInfoWire;
  return std::tuple{required("room_id", &R::roomId),   omitEmpty("type", &R::type),
                    omitEmpty("role", &R::role),       omitEmpty("name", &R::name),
                    omitEmpty("desc", &R::desc),       omitEmpty("owner", &R::owner),
                    omitEmpty("members", &R::members), omitEmpty("last", &R::last),
                    omitEmpty("notify", &R::notify),   omitEmpty("access", &R::access),
                    omitEmpty("add_by", &R::addBy),    omitEmpty("forward", &R::forward),
                    omitEmpty("avatar", &R::avatar),   omitEmpty("e2e", &R::e2e),
                    omitEmpty("card", &R::card)};
}

constexpr auto jsonFields(const GroupCursor*) {
  using kandro::json::omitEmpty;
  using kandro::json::required;
  using R = GroupCursor;
  return std::tuple{required("seq", &R::seq), required("stream_created", &R::streamCreated),
                    omitEmpty("bucket", &R::bucket)};
}

constexpr auto jsonFields(const GroupMemberWire*) {
  using kandro::json::omitEmpty;
  using kandro::json::required;
  using R = GroupMemberWire;
  return std::tuple{required("user_id", &R::userId), required("role", &R::role),
                    omitEmpty("joined_at", &R::joinedAt)};
}

constexpr auto jsonFields(const GroupReactionsWire*) {
  using kandro::json::omitEmpty;
  using kandro::json::required;
  using R = GroupReactionsWire;
  return std::tuple{required("message_id", &R::messageId), omitEmpty("counts", &R::counts),
                    omitEmpty("mine", &R::mine), omitEmpty("votes", &R::votes),
                    omitEmpty("my_votes", &R::myVotes)};
}

constexpr auto jsonFields(const GroupOpPayload*) {
  using kandro::json::omitEmpty;
  using kandro::json::required;
  using R = GroupOpPayload;
  return std::tuple{required("op", &R::op),
                    omitEmpty("req_id", &R::reqId),
                    omitEmpty("room_id", &R::roomId),
                    omitEmpty("type", &R::type),
                    omitEmpty("name", &R::name),
                    omitEmpty("desc", &R::desc),
                    omitEmpty("members", &R::members),
                    omitEmpty("role", &R::role),
                    omitEmpty("ok", &R::ok),
                    omitEmpty("error", &R::error),
                    omitEmpty("rooms", &R::rooms),
                    omitEmpty("groups", &R::groups),
                    omitEmpty("cursors", &R::cursors),
                    omitEmpty("streams", &R::streams),
                    omitEmpty("behind", &R::behind),
                    omitEmpty("gone", &R::gone),
                    omitEmpty("deleted", &R::deleted),
                    omitEmpty("before", &R::before),
                    omitEmpty("on", &R::on),
                    omitEmpty("limit", &R::limit),
                    omitEmpty("more", &R::more),
                    omitEmpty("access", &R::access),
                    omitEmpty("add_by", &R::addBy),
                    omitEmpty("forward", &R::forward),
                    omitEmpty("invite", &R::invite),
                    omitEmpty("revoke", &R::revoke),
                    omitEmpty("message_id", &R::messageId),
                    omitEmpty("after", &R::after),
                    omitEmpty("member_list", &R::memberList),
                    omitEmpty("message_ids", &R::messageIds),
                    omitEmpty("poll_ids", &R::pollIds),
                    omitEmpty("reactions", &R::reactions),
                    omitEmpty("clear_desc", &R::clearDesc),
                    omitEmpty("avatar", &R::avatar),
                    omitEmpty("avatar_data", &R::avatarData),
                    omitEmpty("clear_avatar", &R::clearAvatar),
                    omitEmpty("avatar_rev", &R::avatarRev),
                    omitEmpty("not_modified", &R::notModified)};
}

constexpr auto jsonFields(const GroupEventBody*) {
  using kandro::json::omitEmpty;
  using R = GroupEventBody;
  return std::tuple{omitEmpty("members", &R::members), omitEmpty("role", &R::role),
                    omitEmpty("owner", &R::owner),     omitEmpty("type", &R::type),
                    omitEmpty("name", &R::name),       omitEmpty("desc", &R::desc),
                    omitEmpty("access", &R::access),   omitEmpty("add_by", &R::addBy),
                    omitEmpty("forward", &R::forward), omitEmpty("avatar", &R::avatar),
                    omitEmpty("card", &R::card)};
}

}  // namespace kandro::app

// The records of groups and channels: the operation record that travels to
// the SDK and back (`GroupOpPayload`), the group notice of the group callback
// (`GroupNotice`) and the records nested in them.
//
// Decoding follows the rules of callback_payloads.h: a required key missing
// or null, or any present value of the wrong type or width (a fraction, a
// negative number for an unsigned field, invalid base64 for bytes) fails the
// record and every record that holds it; unknown keys are ignored. Encoding
// writes every present field under its key and leaves absent fields out.
//
// Thread safety: plain values and pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/store/row_types.h"
#include "internal/errors/result.h"

namespace kandro::app {

using TextEntity = store::TextEntity;

// The avatar of a group as the service describes it.
struct GroupAvatarWire {
  int64_t rev = 0;
  std::optional<std::string> kind;
  std::optional<std::string> color;
  std::optional<std::string> emoji;
  friend bool operator==(const GroupAvatarWire&, const GroupAvatarWire&) = default;
};

// One group's or channel's info (a channel of a user search result). Only
// `room_id` is required; `last` is bytes (base64 on the wire).
struct GroupInfoWire {
  std::string roomId;
  std::optional<std::string> type;
  std::optional<std::string> role;
  std::optional<std::string> name;
  std::optional<std::string> desc;
  std::optional<std::string> owner;
  std::optional<int64_t> members;
  std::optional<std::vector<uint8_t>> last;
  std::optional<bool> notify;
  std::optional<std::string> access;
  std::optional<std::string> addBy;
  std::optional<std::string> forward;
  std::optional<GroupAvatarWire> avatar;
  std::optional<bool> e2e;
  std::optional<std::string> card;
};

// A position in a group's history.
struct GroupCursor {
  uint64_t seq = 0;
  int64_t streamCreated = 0;
  std::optional<int32_t> bucket;
  friend bool operator==(const GroupCursor&, const GroupCursor&) = default;
};

// One member of a group; identified by `userId`.
struct GroupMemberWire {
  std::string userId;
  std::string role;
  std::optional<int64_t> joinedAt;
};

// The reactions and votes of one channel post.
struct GroupReactionsWire {
  std::string messageId;
  std::optional<std::map<std::string, int64_t>> counts;
  std::optional<std::vector<std::string>> mine;
  std::optional<std::vector<int64_t>> votes;
  std::optional<std::vector<int64_t>> myVotes;
};

// The request and reply record of every group operation. Only `op` is
// required when decoding; a reply is a success only when `ok` is true.
struct GroupOpPayload {
  std::string op;
  std::optional<std::string> reqId;
  std::optional<std::string> roomId;
  std::optional<std::string> type;
  std::optional<std::string> name;
  std::optional<std::string> desc;
  std::optional<std::vector<std::string>> members;
  std::optional<std::string> role;
  std::optional<bool> ok;
  std::optional<std::string> error;
  std::optional<std::vector<std::string>> rooms;
  std::optional<std::vector<GroupInfoWire>> groups;
  std::optional<std::map<std::string, GroupCursor>> cursors;
  std::optional<std::map<std::string, int64_t>> streams;
  std::optional<std::vector<std::string>> behind;
  std::optional<std::vector<std::string>> gone;
  std::optional<std::vector<std::string>> deleted;
  std::optional<GroupCursor> before;
  std::optional<bool> on;
  std::optional<int64_t> limit;
  std::optional<bool> more;
  std::optional<std::string> access;
  std::optional<std::string> addBy;
  std::optional<std::string> forward;
  std::optional<std::string> invite;
  std::optional<bool> revoke;
  std::optional<std::string> messageId;
  std::optional<uint64_t> after;
  std::optional<std::vector<GroupMemberWire>> memberList;
  std::optional<std::vector<std::string>> messageIds;
  std::optional<std::vector<std::string>> pollIds;
  std::optional<std::vector<GroupReactionsWire>> reactions;
  std::optional<bool> clearDesc;
  std::optional<GroupAvatarWire> avatar;
  std::optional<std::vector<uint8_t>> avatarData;
  std::optional<bool> clearAvatar;
  std::optional<int64_t> avatarRev;
  std::optional<bool> notModified;

  GroupOpPayload() = default;
  GroupOpPayload(std::string opName, std::optional<std::string> room)
      : op(std::move(opName)), roomId(std::move(room)) {}

  bool succeeded() const { return ok.value_or(false); }
};

// The body of a group event.
struct GroupEventBody {
  std::optional<std::vector<std::string>> members;
  std::optional<std::string> role;
  std::optional<std::string> owner;
  std::optional<std::string> type;
  std::optional<std::string> name;
  std::optional<std::string> desc;
  std::optional<std::string> access;
  std::optional<std::string> addBy;
  std::optional<std::string> forward;
  std::optional<GroupAvatarWire> avatar;
  std::optional<std::string> card;
};

// A group card as the SDK opens it. Read leniently: a missing or wrongly
// typed member takes its default.
struct GroupCardView {
  std::string name;
  std::string desc;
  std::optional<std::string> color;
  std::optional<std::string> emoji;
  int64_t avatarRev = 0;
};

// One notice of the group callback: "result", "event", "sent", "typing" or
// "keys". `body` is the value under "body" re-written as compact JSON text
// (numbers through a double, "/" escaped); a null body is absent.
struct GroupNotice {
  std::string type;
  std::optional<std::string> room;
  std::optional<std::string> sender;
  std::optional<std::string> messageId;
  std::optional<uint64_t> seq;
  std::optional<int64_t> ts;
  std::optional<std::string> kind;
  std::optional<bool> replay;
  std::optional<bool> e2e;
  std::optional<std::vector<TextEntity>> entities;
  std::optional<std::string> text;
  std::optional<std::string> body;
  std::optional<std::string> user;
  std::optional<std::string> state;
  std::optional<GroupOpPayload> result;
};

// Decoders of one JSON text; ErrPayloadDecode (callback_payloads.h) on any
// failure.
Result<GroupNotice> decodeGroupNotice(std::string_view text);
Result<GroupOpPayload> decodeGroupOpPayload(std::string_view text);
Result<GroupEventBody> decodeGroupEventBody(std::string_view text);
Result<GroupCursor> decodeGroupCursor(std::string_view text);
// None when the text is not a JSON object.
std::optional<GroupCardView> decodeGroupCardView(std::string_view text);

// Encoders: compact JSON text, absent fields left out.
std::string encodeGroupOpPayload(const GroupOpPayload& payload);
std::string encodeGroupEventBody(const GroupEventBody& body);
std::string encodeGroupCursor(const GroupCursor& cursor);

// The compact text of a JSON value as the group records keep it: every
// number passes through a double (a whole one is written without a
// fraction), "/" in texts is escaped, invalid UTF-8 is replaced. Recursive:
// `value` must come from the bounded reader (internal/json), whose depth limit
// bounds the recursion.
std::string jsonFragmentText(const nlohmann::json& value);

}  // namespace kandro::app
